// Second run of the spectrum window test: the feed has restored the stored
// list CONTEXT and plays its first track from memory. Before any click the
// sound strip is empty; a click on the card's title (which has no handler of
// its own, so only the document's listeners see it) starts the shared
// AudioContext and the spectrum comes up while the track plays on. Reports
// what the page shows and how the engine's element moved.
const result = {};
const contexts = [];
{
  const NativeContext = window.AudioContext;
  window.AudioContext = class extends NativeContext {
    constructor(...args) {
      super(...args);
      contexts.push(this);
    }
  };
}
const active = '[data-slide-index][data-active="true"]';
const strip = () => document.querySelector(`${active} [data-spectrum]`);

// A generous bound: on a busy machine the page, the download and the media
// pipeline all start slowly.
const audio = await enginePlaying(30000);
if (!audio) {
  const element = Array.from(mediaRead).find((media) => media instanceof HTMLAudioElement);
  const activeCard = document.querySelector(active);
  return {
    error: 'the first track did not play from memory',
    waited: now(),
    slides: slideIds(),
    activeIndex: activeIndex(),
    card: activeCard
      ? {
          vinyl: activeCard.querySelector('[data-vinyl]')?.getAttribute('data-vinyl') ?? null,
          download: activeCard.querySelector('[data-download-label]')?.textContent ?? null,
          elapsed: activeCard.querySelector('[data-elapsed]')?.textContent ?? null,
        }
      : null,
    audio: element
      ? {
          src: element.src.slice(0, 40),
          time: element.currentTime,
          paused: element.paused,
          readyState: element.readyState,
          networkState: element.networkState,
          error: element.error?.code ?? null,
        }
      : null,
  };
}
result.beforeClick = { strip: strip() !== null, canvas: strip()?.querySelector('canvas') != null, contexts: contexts.length };

let pauses = 0;
audio.addEventListener('pause', () => {
  pauses += 1;
});
const before = audio.currentTime;
document.querySelector(`${active} [data-track-title]`).click();
const canvas = await waitFor(() => strip()?.querySelector('canvas'), 8000);
result.canvas = canvas ? [canvas.width, canvas.height] : null;
if (canvas) {
  // Clearly drawn pixels and their mean colour, once there are enough.
  result.drawn = await waitFor(() => {
    const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    let count = 0;
    const sum = [0, 0, 0];
    for (let i = 0; i < data.length; i += 4) {
      if (data[i + 3] < 160) continue;
      count += 1;
      for (let c = 0; c < 3; c++) sum[c] += data[i + c];
    }
    return count >= 200 ? { count, mean: sum.map((v) => Math.round(v / count)) } : undefined;
  }, 8000) ?? null;
}
await waitFor(() => audio.currentTime > before + 2, 8000);
result.audio = { before, after: audio.currentTime, paused: audio.paused, pauses };
result.contexts = contexts.map((ctx) => ctx.state);
result.accent = getComputedStyle(document.querySelector(`${active} [data-channel-chip]`)).color;
// Let the spectrum draw a few more frames before the snapshot.
await wait(300);
return result;
