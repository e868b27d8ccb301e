// Page side of bench/local_media_bench.py (the play run). The restored list
// holds a 50 MB audio copy (the http asset form: read whole, then played)
// and a 50 MB video copy (the https form: streamed in the local-video
// surface). Reports the milliseconds from each slide's activation to its
// first sound or frame.
// The helpers (wait, waitFor; began, mediaRead) come from the feed window
// tests' native/tests/app/wait.js and feed_common.js, put in front of this script; the
// figures poll every 5 ms.
const active = (index) => document.querySelector(`[data-slide-index="${index}"][data-active="true"]`);

// Slide 0 becomes active as the feed fills; when it already is, the script's start stands for it.
const audioActive = (await waitFor(() => active(0), 20000, 5)) ? performance.now() : null;
const sounding = await waitFor(
  () => Array.from(mediaRead).find((element) => element instanceof HTMLAudioElement && element.src.startsWith('blob:') && element.currentTime > 0),
  60000,
  5,
);
const audioSound = sounding ? performance.now() : null;

document.querySelector('[data-slide-index="1"]')?.scrollIntoView();
const videoActive = (await waitFor(() => active(1), 10000, 5)) ? performance.now() : null;
const frame = await waitFor(() => {
  const video = document.querySelector('[data-local-video]');
  return video && video.currentTime > 0 && video.videoWidth > 0 ? video : undefined;
}, 60000, 5);
const videoFrame = frame ? performance.now() : null;
await wait(2000);
console.log('BENCH-HOLD');
return {
  scriptStartedAt: Math.round(began),
  audioMs: audioActive !== null && audioSound !== null ? Math.round(audioSound - audioActive) : null,
  videoMs: videoActive !== null && videoFrame !== null ? Math.round(videoFrame - videoActive) : null,
};
