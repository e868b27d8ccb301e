// The Shorts panel: trending videos from the AI service's local index, the
// active one playing in the YouTube embed stand-in.
let embedPlaying = null;
window.addEventListener('message', (event) => {
  if (typeof event.data === 'string' && /"playerState":1\b|"event":"onStateChange","info":1\b/.test(event.data)) embedPlaying = event.origin;
});
const open = await waitFor(() => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Shorts'), 20000);
if (!open) return { error: 'no Shorts button' };
open.click();
const slides = await waitFor(() => {
  const found = document.querySelectorAll('[data-shorts-slide]');
  return found.length > 0 ? found.length : null;
}, 20000);
const frame = await waitFor(() => [...document.querySelectorAll('iframe')].find((f) => f.src.includes('/embed/pavixlocal')), 20000);
const playing = await waitFor(() => embedPlaying, 20000);
return { slides, title: text(document, '[data-shorts-title]'), embed: frame ? new URL(frame.src).pathname : null, playing, error: slides && playing ? undefined : 'no video plays' };
