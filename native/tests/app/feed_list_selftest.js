// Second run of the restored-list window test: the feed has restored the
// stored list CONTEXT and plays its first track, downloaded from the content
// host. Reports what the page shows and how the engine's element moves.
const first = CONTEXT.tracks[0];
const result = {};

result.titleShown = (await waitFor(() => card(first.id)?.title === first.title && activeIndex() === 0, 8000))
  ? now()
  : null;
result.slides = slideIds();

const audio = await enginePlaying(10000);
if (audio) {
  const start = audio.currentTime;
  result.audio = { src: audio.src.slice(0, 5), first: start, firstAt: now(), duration: audio.duration };
  // A second of media, however long that takes on this machine (bounded).
  await waitFor(() => audio.currentTime >= start + 1.0, 10000);
  result.audio.later = audio.currentTime;
  result.audio.laterAt = now();
  result.audio.paused = audio.paused;
}
// The card shows the position from the element's "timeupdate" events.
await waitFor(() => card(first.id)?.elapsed && card(first.id).elapsed !== '0:00', 5000);
result.card = card(first.id);
result.activeIndex = activeIndex();
return result;
