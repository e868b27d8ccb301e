// In-window half of bench/feed_memory_bench.mjs, run as the body of an async
// function in window "main" after native/tests/app/feed_common.js (which
// provides waitFor, engineAudio and activeIndex). COLLECTOR (the bench's
// loopback address) is put in front of it.
//
// The bench steps the feed through the desktop's media controls; this half
// only watches: for every slide that becomes active it notes when, and when
// the engine's audio element then starts playing, and tells the bench with
// the page's DOM node count. It ends when the bench answers "done".
const post = async (body) => {
  // A plain-text body: no preflight.
  const response = await fetch(`${COLLECTOR}/event`, { method: 'POST', body: JSON.stringify(body) });
  return response.json();
};

const audio = await waitFor(() => {
  const element = engineAudio();
  return element && element.currentTime > 0.1 ? element : undefined;
}, 30000);
if (!audio) return { error: 'the first track did not play' };

// When each slide index last became active (the slide's "data-active").
const activatedAt = new Map();
let shown = activeIndex();
const observer = new MutationObserver(() => {
  const index = activeIndex();
  if (index !== shown && index >= 0) activatedAt.set(index, performance.now());
  shown = index;
});
observer.observe(document.querySelector('[data-feed-scroller]'), { attributes: true, attributeFilter: ['data-active'], subtree: true });

// Every start: which slide was active when the element began to play.
const starts = [];
let wake = () => {};
audio.addEventListener('playing', () => {
  starts.push({ index: activeIndex(), at: performance.now() });
  wake();
});

// Media errors of the element, with the slide that was active.
const errors = [];
audio.addEventListener('error', () => {
  errors.push({ index: activeIndex(), code: audio.error?.code ?? null, message: audio.error?.message ?? '', src: audio.src.slice(0, 40) });
});

const domNodes = () => document.getElementsByTagName('*').length;
const slideCount = () => document.querySelectorAll('[data-slide-index]').length;
const fullCards = () => document.querySelectorAll('[data-track-card]').length;
const activeId = () => document.querySelector('[data-slide-index][data-active="true"] [data-track-card]')?.getAttribute('data-track-card') ?? null;

let answer = await post({ kind: 'started', index: activeIndex(), id: activeId(), dom: domNodes(), slides: slideCount(), cards: fullCards() });
let seen = 0;
const until = performance.now() + 3_000_000;
while (!answer.done && performance.now() < until) {
  if (seen >= starts.length) {
    await new Promise((resolve) => {
      wake = resolve;
      setTimeout(resolve, 1000);
    });
    if (typeof DEBUG !== 'undefined' && seen >= starts.length) {
      await post({ kind: 'debug', active: activeIndex(), src: audio.src.slice(0, 60), paused: audio.paused, time: audio.currentTime, ready: audio.readyState, net: audio.networkState, errors: errors.slice(-3), progress: document.querySelector('[data-slide-index][data-active="true"] [data-download]')?.textContent ?? null });
    }
    continue;
  }
  const start = starts[seen];
  seen += 1;
  const activated = activatedAt.get(start.index);
  answer = await post({
    kind: 'playing',
    index: start.index,
    id: activeId(),
    activationToPlayingMs: activated === undefined ? null : Math.round(start.at - activated),
    dom: domNodes(),
    slides: slideCount(),
    cards: fullCards(),
    errors: errors.length,
  });
}
observer.disconnect();
return { done: answer.done === true, starts: starts.length };
