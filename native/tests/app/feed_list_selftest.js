// Second run of the restored-list window test: the feed has restored the
// stored list CONTEXT and plays its first track, downloaded from the content
// host. Reports what the page shows and how the engine's element moves.
const first = CONTEXT.tracks[0];
const result = {};

result.titleShown = (await waitFor(() => card(first.id)?.title === first.title && activeIndex() === 0, 8000))
  ? now()
  : null;
result.slides = slideIds();

const audio = await waitFor(() => {
  const element = engineAudio();
  return element && element.currentTime > 0.3 ? element : undefined;
}, 10000);
if (audio) {
  result.audio = { src: audio.src.slice(0, 5), first: audio.currentTime, firstAt: now(), duration: audio.duration };
  await wait(1500);
  result.audio.later = audio.currentTime;
  result.audio.laterAt = now();
  result.audio.paused = audio.paused;
}
// Let the card catch up with the last "timeupdate" before the snapshot.
await wait(300);
result.card = card(first.id);
result.activeIndex = activeIndex();
return result;
