// Helpers of the feed's window tests, put in front of their scripts after
// wait.js (they run in window "main" as the body of an async function).
// Every wait is bounded.
const began = performance.now();
/** Milliseconds since the script began, and the wall clock for comparing with the content host. */
const now = () => ({ ms: Math.round(performance.now() - began), wall: Date.now() });

// The engine's audio element is never put in the page. Its "timeupdate"
// handler reads currentTime, so from now on every media element whose
// position is read is noted here.
const mediaRead = new Set();
{
  const property = Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, 'currentTime');
  Object.defineProperty(HTMLMediaElement.prototype, 'currentTime', {
    ...property,
    get() {
      mediaRead.add(this);
      return property.get.call(this);
    },
  });
}

/** The engine's audio element once it plays a downloaded file (an object URL). */
const engineAudio = () =>
  Array.from(mediaRead).find((element) => element instanceof HTMLAudioElement && element.src.startsWith('blob:'));

/** The engine's audio element once it has played past 0.3 s, or undefined after `ms`. */
const enginePlaying = (ms) =>
  waitFor(() => {
    const element = engineAudio();
    return element && element.currentTime > 0.3 ? element : undefined;
  }, ms);

/** Where a media element stands, for a report when it does not play as expected. */
const mediaState = (element) =>
  element && {
    src: element.src,
    readyState: element.readyState,
    networkState: element.networkState,
    time: element.currentTime,
    paused: element.paused,
    ended: element.ended,
    seeking: element.seeking,
    error: element.error?.code ?? null,
    buffered: Array.from({ length: element.buffered.length }, (_, i) => [element.buffered.start(i), element.buffered.end(i)]),
  };

const activeIndex = () => {
  const slot = document.querySelector('[data-slide-index][data-active="true"]');
  return slot ? Number(slot.getAttribute('data-slide-index')) : -1;
};

/** What the card of a track shows, or null when it is not in the page. */
function card(id) {
  const element = document.querySelector(`[data-track-card="${CSS.escape(id)}"]`);
  if (!element) return null;
  const text = (selector) => element.querySelector(selector)?.textContent ?? null;
  const box = element.getBoundingClientRect();
  return {
    title: text('[data-track-title]'),
    artist: text('[data-track-artist]'),
    elapsed: text('[data-elapsed]'),
    box: [Math.round(box.left), Math.round(box.top), Math.round(box.width), Math.round(box.height)],
  };
}

const slideIds = () =>
  Array.from(document.querySelectorAll('[data-track-card]'), (element) => element.getAttribute('data-track-card'));
