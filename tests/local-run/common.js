// Helpers of the local-run checks' scripts, put in front of each script
// (which runs in window "main" as the body of an async function) after the
// feed window tests' page helpers (native/tests/app/wait.js: `wait`,
// `waitFor`; feed_common.js: the media elements whose position is read).
// Every wait is bounded.

/** The engine's audio element once its position moves past `from` seconds. */
const playingAudio = (from = 0.3) =>
  Array.from(mediaRead).find((element) => element instanceof HTMLAudioElement && !element.paused && element.currentTime > from);

const activeCard = () => document.querySelector('[data-slide-index][data-active="true"]');
const text = (root, selector) => root?.querySelector(selector)?.textContent?.trim() ?? null;

/** Clicks the element the selector names, once it is there. */
async function click(selector, ms = 10000) {
  const element = await waitFor(() => document.querySelector(selector), ms);
  if (!element) throw new Error(`nothing matches ${selector}`);
  element.click();
  return element;
}

/** Types into a React-controlled input. */
function type(input, value) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  setter.call(input, value);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

/** The audible track: title and position moving by one second. */
async function audibleTrack(ms = 30000) {
  const audio = await waitFor(() => playingAudio(), ms);
  if (!audio) return null;
  const first = audio.currentTime;
  await waitFor(() => audio.currentTime >= first + 1, 10000);
  const card = activeCard();
  return {
    title: text(card, '[data-track-title]'),
    artist: text(card, '[data-track-artist]'),
    first,
    later: audio.currentTime,
    src: audio.src.slice(0, 5),
    audibleAt: Date.now(),
  };
}
