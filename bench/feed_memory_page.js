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

// What the page holds that could build up per track, counted from here on:
// object URLs made and not revoked, timers pending, event listeners added
// and not removed (by the kind of target).
// Listeners the bench adds for itself are added unseen.
const addUnseen = EventTarget.prototype.addEventListener;
const liveUrls = new Map(); // url -> when it was made
// Blobs read from IndexedDB (backed by the database's files) and the object
// URLs made for them, to tell the two kinds of source apart.
const readFromDatabase = new WeakSet();
const databaseUrls = new Set();
{
  const get = IDBObjectStore.prototype.get;
  IDBObjectStore.prototype.get = function (...args) {
    const request = get.apply(this, args);
    addUnseen.call(request, 'success', () => {
      if (request.result instanceof Blob) readFromDatabase.add(request.result);
    });
    return request;
  };
  const create = URL.createObjectURL.bind(URL);
  const revoke = URL.revokeObjectURL.bind(URL);
  URL.createObjectURL = (object) => {
    const url = create(object);
    liveUrls.set(url, performance.now());
    if (readFromDatabase.has(object)) databaseUrls.add(url);
    return url;
  };
  URL.revokeObjectURL = (url) => {
    liveUrls.delete(url);
    revoke(url);
  };
}
const pendingTimers = new Set();
{
  const set = window.setTimeout.bind(window);
  const clear = window.clearTimeout.bind(window);
  window.setTimeout = (handler, ms, ...rest) => {
    const id = set((...args) => {
      pendingTimers.delete(id);
      if (typeof handler === 'function') handler(...args);
    }, ms, ...rest);
    pendingTimers.add(id);
    return id;
  };
  window.clearTimeout = (id) => {
    pendingTimers.delete(id);
    clear(id);
  };
}
const listenerCounts = new Map(); // kind of target -> listeners added and not removed
{
  const kindOf = (target) =>
    target === window ? 'window' : target === document ? 'document' : target instanceof HTMLMediaElement ? 'media' : target instanceof Node ? 'node' : target?.constructor?.name ?? 'other';
  const bump = (target, by) => {
    const kind = kindOf(target);
    listenerCounts.set(kind, (listenerCounts.get(kind) ?? 0) + by);
  };
  const add = EventTarget.prototype.addEventListener;
  const remove = EventTarget.prototype.removeEventListener;
  const keyed = new WeakMap(); // target -> Set of "type|capture" keys of listeners noted, by listener
  const keyOf = (type, options) => `${type}|${typeof options === 'boolean' ? options : !!options?.capture}`;
  EventTarget.prototype.addEventListener = function (type, listener, options) {
    const target = this ?? window;
    if (listener) {
      let byListener = keyed.get(target);
      if (!byListener) keyed.set(target, (byListener = new Map()));
      const keys = byListener.get(listener) ?? new Set();
      const key = keyOf(type, options);
      if (!keys.has(key)) {
        keys.add(key);
        byListener.set(listener, keys);
        bump(target, 1);
        const forget = () => {
          if (keys.delete(key)) bump(target, -1);
        };
        if (options?.signal) add.call(options.signal, 'abort', forget, { once: true });
        if (options?.once) add.call(target, type, forget, { once: true });
      }
    }
    return add.call(target, type, listener, options);
  };
  EventTarget.prototype.removeEventListener = function (type, listener, options) {
    const target = this ?? window;
    const keys = listener ? keyed.get(target)?.get(listener) : undefined;
    if (keys?.delete(keyOf(type, options))) bump(target, -1);
    return remove.call(target, type, listener, options);
  };
}
const held = () => ({
  objectUrls: liveUrls.size,
  timers: pendingTimers.size,
  listeners: Object.fromEntries(listenerCounts),
});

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

// Every start: which slide was active when the element began to play, and
// when the element was given its source and had the file's metadata.
const starts = [];
let wake = () => {};
let sourcedAt = null;
let metadataAt = null;
audio.addEventListener('loadstart', () => {
  sourcedAt = liveUrls.get(audio.src) ?? performance.now();
  metadataAt = null;
});
audio.addEventListener('loadedmetadata', () => {
  metadataAt = performance.now();
});
audio.addEventListener('playing', () => {
  // A start from the track's address (not an in-memory file) is a streamed fall-back.
  starts.push({ index: activeIndex(), at: performance.now(), sourcedAt, metadataAt, fromDatabase: databaseUrls.has(audio.src), streamed: !audio.src.startsWith('blob:') });
  wake();
});

// Media errors of the element, with the slide that was active.
const errors = [];
audio.addEventListener('error', () => {
  errors.push({ index: activeIndex(), code: audio.error?.code ?? null, message: audio.error?.message ?? '', src: audio.src.slice(0, 40), fromDatabase: databaseUrls.has(audio.src) });
});

const domNodes = () => document.getElementsByTagName('*').length;
const slideCount = () => document.querySelectorAll('[data-slide-index]').length;
const fullCards = () => document.querySelectorAll('[data-track-card]').length;
const activeId = () => document.querySelector('[data-slide-index][data-active="true"] [data-track-card]')?.getAttribute('data-track-card') ?? null;

let answer = await post({ kind: 'started', index: activeIndex(), id: activeId(), dom: domNodes(), slides: slideCount(), cards: fullCards() });
let seen = 0;
const until = performance.now() + 3_000_000;
try {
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
      // The start in its parts: activation -> source given (reading the file,
      // making its address), -> metadata, -> playing.
      activationToSourceMs: activated === undefined || start.sourcedAt === null ? null : Math.round(start.sourcedAt - activated),
      sourceToMetadataMs: start.sourcedAt === null || start.metadataAt === null ? null : Math.round(start.metadataAt - start.sourcedAt),
      metadataToPlayingMs: start.metadataAt === null ? null : Math.round(start.at - start.metadataAt),
      held: held(),
      dom: domNodes(),
      slides: slideCount(),
      cards: fullCards(),
      errors: errors.length,
      errorsFromDatabase: errors.filter((error) => error.fromDatabase).length,
      fromDatabase: start.fromDatabase,
      streamed: start.streamed,
    });
  }
} catch (error) {
  observer.disconnect();
  return { error: `the page half failed: ${error?.stack ?? error}` };
}
observer.disconnect();
return { done: answer.done === true, starts: starts.length };
