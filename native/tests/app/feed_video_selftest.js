// Second run of the local-video window test: the restored list CONTEXT
// starts with a video file on disk (VIDEO_URL, the "https://asset.localhost/"
// form) followed by an audio track of the content host. The video plays in
// the local-video surface, ends, and the feed moves on to the audio track.
// The feed mounts after the document's first load.
const video = await waitFor(() => document.querySelector('[data-local-video]'), 8000);
if (!video) return { error: 'no local-video element' };
const events = [];
for (const name of ['playing', 'ended', 'error']) {
  video.addEventListener(name, () => events.push({ name, at: now(), time: video.currentTime }));
}
const surface = () => {
  const box = video.getBoundingClientRect();
  return {
    visible: video.getAttribute('data-visible'),
    opacity: getComputedStyle(video).opacity,
    box: [Math.round(box.left), Math.round(box.top), Math.round(box.width), Math.round(box.height)],
    info: document.querySelector('[data-local-video-info]')?.textContent ?? null,
  };
};
const result = { events };

const playing = await waitFor(() => video.src === VIDEO_URL && !video.paused && video.currentTime > 0.2, 10000);
result.video = { src: video.src, activeIndex: activeIndex() };
if (!playing) result.video.state = mediaState(video);
if (playing) {
  result.video.first = video.currentTime;
  result.video.firstAt = now();
  result.video.duration = video.duration;
  // WebKit learns the frame size from the video sink a moment after the first
  // frames play; on a busy machine the clip may already be playing then. The
  // size is read once the element knows it (or has ended).
  await waitFor(() => video.videoWidth > 0 || video.ended, 5000);
  result.video.width = video.videoWidth;
  result.video.height = video.videoHeight;
  const start = video.currentTime;
  await waitFor(() => video.currentTime >= start + 0.2 || video.ended, 10000);
  result.video.later = video.currentTime;
  result.video.state = mediaState(video);
  // The surface fades in; read it once the fade has settled, or when the clip
  // ends (it hides then). On a busy machine the fade may start late.
  await waitFor(() => getComputedStyle(video).opacity === '1' || video.ended, 10000);
  result.video.surface = surface();
}

// The end, the feed's move and the audio track's start.
result.ended = (await waitFor(() => events.some((event) => event.name === 'ended'), 10000)) ? now() : null;
result.nextActive = (await waitFor(() => activeIndex() === 1, 5000)) ? now() : null;
const audio = await enginePlaying(10000);
if (audio) {
  const start = audio.currentTime;
  result.audio = { first: start, firstAt: now(), paused: audio.paused };
  await waitFor(() => audio.currentTime >= start + 0.3, 10000);
  result.audio.later = audio.currentTime;
}
result.afterVideo = { src: video.src, surface: surface(), activeIndex: activeIndex() };
result.card = card(CONTEXT.tracks[1].id);
return result;
