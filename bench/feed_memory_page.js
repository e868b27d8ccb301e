// In-window half of bench/feed_memory_bench.mjs, run as the body of an async
// function in window "main" after native/tests/app/wait.js (waitFor) and
// feed_common.js (engineAudio, activeIndex). COLLECTOR (the bench's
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
// Every file made an object URL, weakly: how many the page still holds.
const madeUrlsOf = [];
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
    if (object instanceof Blob) madeUrlsOf.push(new WeakRef(object));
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
  filesAlive: madeUrlsOf.filter((file) => file.deref() !== undefined).length,
  objectUrls: liveUrls.size,
  timers: pendingTimers.size,
  listeners: Object.fromEntries(listenerCounts),
});

// Bench-only variants (the bench's --variant), each switching off one thing
// the page does besides a start, to see its share of the start's time:
//   no-spectrum           no animation frames: the spectrum view draws nothing
//   no-fetch-ahead        the page's fetches of tracks other than the active
//                         one's (fetching ahead, the warm-up) fail at once
//   deferred-fetch-ahead  those fetches wait until the element plays the
//                         active track
//   no-analyzer           no spectrum analyzer can be built (the element is
//                         heard straight through its Web Audio source node):
//                         what building one for each new slide costs
//   no-persistent-writes  the page's writes of fetched files to the
//                         persistent layer fail at once
//   no-css-animations     the page's CSS animations and transitions are off
//   no-shadows            the page's box shadows are off (a probe of the
//                         paint: combine with nothing else)
//   unpainted-feed        the feed's slides are laid out but not painted
//                         (hidden): what the paint of a slide change costs
//   streamed              every fetch of a track's file after the first
//                         fails at once, so the element streams those
//                         tracks from their addresses
//   fallen-back           every third slide's in-memory file is opened as a
//                         file of garbage, so that the engine drops it and
//                         streams the track from its address
//   probe                 as it is, with the main thread's busy time between
//                         the source and the metadata of each start measured
const variant = typeof VARIANT === 'undefined' ? 'as-is' : VARIANT;
const trackIndexOf = (input) => {
  const match = /\/distinct\/(\d+)\//.exec(typeof input === 'string' ? input : (input?.url ?? String(input)));
  return match ? Number(match[1]) : null;
};
// Settled when the element plays the track it was last given.
let untilPlaying = Promise.resolve();
let nowPlaying = () => {};
let playingNow = true;
if (variant === 'no-spectrum') window.requestAnimationFrame = () => 0;
// The CSS rule that switches something of the page's off, by variant.
const switchedOffRule = {
  'no-css-animations': '*, *::before, *::after { animation: none !important; transition: none !important; }',
  'no-shadows': '*, *::before, *::after { box-shadow: none !important; }',
  'unpainted-feed': '[data-feed-scroller] > * { visibility: hidden !important; }',
}[variant];
if (switchedOffRule) {
  const style = document.createElement('style');
  style.textContent = switchedOffRule;
  document.head.append(style);
}
if (variant === 'no-persistent-writes') {
  const put = IDBObjectStore.prototype.put;
  IDBObjectStore.prototype.put = function (value, ...rest) {
    if (value instanceof Blob) throw new DOMException('held back by the bench', 'DataError');
    return put.call(this, value, ...rest);
  };
}
if (variant === 'fallen-back') {
  const source = Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, 'src');
  let garbage = null;
  Object.defineProperty(HTMLMediaElement.prototype, 'src', {
    ...source,
    set(value) {
      const index = activeIndex();
      if (typeof value === 'string' && value.startsWith('blob:') && index > 0 && index % 3 === 0) {
        garbage ??= URL.createObjectURL(new Blob(['garbage '.repeat(100)], { type: 'audio/wav' }));
        return source.set.call(this, garbage);
      }
      return source.set.call(this, value);
    },
  });
}
if (variant === 'no-analyzer') {
  BaseAudioContext.prototype.createAnalyser = () => {
    throw new DOMException('held back by the bench', 'NotSupportedError');
  };
}
// The bare element's own reads of the files go through as they are.
const fetchAsIs = window.fetch;
if (variant === 'no-fetch-ahead' || variant === 'deferred-fetch-ahead' || variant === 'streamed') {
  window.fetch = async (input, init) => {
    const index = trackIndexOf(input);
    if (variant === 'streamed' && index !== null && index > 0) throw new TypeError('held back by the bench');
    if (index !== null && index !== activeIndex()) {
      if (variant === 'no-fetch-ahead') throw new TypeError('held back by the bench');
      // Held until the active track plays, or its own slide becomes active.
      while (!playingNow && index !== activeIndex()) await Promise.race([untilPlaying, new Promise((resolve) => setTimeout(resolve, 50))]);
    }
    return fetchAsIs.call(window, input, init);
  };
}

const audio = await waitFor(() => {
  const element = engineAudio();
  return element && element.currentTime > 0.1 ? element : undefined;
}, 30000);
if (!audio) return { error: 'the first track did not play' };

// When each slide index last became active (the slide's "data-active").
const activatedAt = new Map();
// Every activation in order, for telling how the feed passed a slide.
const activations = [];
let activationsSent = 0;
// The observer's callback runs only once the task's script is done: after
// the effects of the commit that marked the slide, which may have started
// its track already. The moment the commit sets the attribute is taken
// instead where it is seen.
const markedAt = new Map(); // slide index -> when its "data-active" was set
{
  const setAttribute = Element.prototype.setAttribute;
  Element.prototype.setAttribute = function (name, value) {
    if (name === 'data-active' && value === 'true' && this.hasAttribute('data-slide-index')) {
      markedAt.set(Number(this.getAttribute('data-slide-index')), performance.now());
    }
    return setAttribute.call(this, name, value);
  };
}
let shown = activeIndex();
const observer = new MutationObserver(() => {
  const index = activeIndex();
  if (index !== shown && index >= 0) {
    const at = markedAt.get(index) ?? performance.now();
    activatedAt.set(index, at);
    activations.push({ index, at: Math.round(at) });
  }
  markedAt.clear();
  shown = index;
});
observer.observe(document.querySelector('[data-feed-scroller]'), { attributes: true, attributeFilter: ['data-active'], subtree: true });

// Every start: which slide was active when the element began to play, and
// when the element was given its source and had the file's metadata.
const starts = [];
let wake = () => {};
let sourcedAt = null;
let loadstartAt = null;
let metadataAt = null;
// The probe: between a start's source and its metadata, a message loop on
// the main thread notes every gap over 4 ms between its turns (time the
// thread spent on other work).
// It also sums the time spent inside some of the page's calls that can take
// the thread for long (forced layouts, storage, the audio graph, the page's
// timers and animation frames), by call, and counts the DOM's changes.
let probe = null;
const stopProbe = () => {
  if (!probe) return null;
  probe.running = false;
  const calls = Object.fromEntries(Object.entries(probe.calls).map(([name, ms]) => [name, Math.round(ms * 10) / 10]));
  const noted = { busyMs: Math.round(probe.busy), longestMs: Math.round(probe.longest), calls, mutations: probe.mutations, timeline: probe.timeline };
  probe = null;
  return noted;
};
if (variant === 'probe') {
  // Only the outermost timed call counts, so that nested ones are not summed twice.
  let depth = 0;
  const timed = (name, call) =>
    function (...args) {
      if (!probe || depth > 0) return call.apply(this, args);
      depth += 1;
      const begin = performance.now();
      try {
        return call.apply(this, args);
      } finally {
        depth -= 1;
        if (probe) probe.calls[name] = (probe.calls[name] ?? 0) + performance.now() - begin;
      }
    };
  const wrapMethod = (proto, method, name) => {
    const original = proto?.[method];
    if (typeof original === 'function') proto[method] = timed(name, original);
  };
  const wrapGetter = (proto, property, name) => {
    const descriptor = proto && Object.getOwnPropertyDescriptor(proto, property);
    if (descriptor?.get) Object.defineProperty(proto, property, { ...descriptor, get: timed(name, descriptor.get) });
  };
  wrapMethod(Element.prototype, 'getBoundingClientRect', 'layout read');
  wrapMethod(window, 'getComputedStyle', 'layout read');
  for (const property of ['offsetWidth', 'offsetHeight', 'offsetTop', 'offsetLeft']) wrapGetter(HTMLElement.prototype, property, 'layout read');
  for (const property of ['clientWidth', 'clientHeight', 'scrollTop', 'scrollHeight']) wrapGetter(Element.prototype, property, 'layout read');
  wrapMethod(Storage.prototype, 'setItem', 'localStorage');
  wrapMethod(Storage.prototype, 'getItem', 'localStorage');
  wrapMethod(IDBObjectStore.prototype, 'put', 'IndexedDB');
  wrapMethod(IDBObjectStore.prototype, 'get', 'IndexedDB');
  wrapMethod(AudioNode.prototype, 'connect', 'audio graph');
  wrapMethod(AudioNode.prototype, 'disconnect', 'audio graph');
  wrapMethod(BaseAudioContext.prototype, 'createAnalyser', 'audio graph');
  wrapMethod(URL, 'createObjectURL', 'object URLs');
  wrapMethod(URL, 'revokeObjectURL', 'object URLs');
  const frame = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => frame(timed('animation frames (spectrum drawing)', callback));
  const timer = window.setTimeout;
  window.setTimeout = (handler, ms, ...rest) => timer(typeof handler === 'function' ? timed('timers', handler) : handler, ms, ...rest);
  new MutationObserver((records) => {
    if (!probe) return;
    probe.mutations += records.length;
    probe.timeline.push(`+${Math.round(performance.now() - probe.began)} DOM ${records.length}`);
  }).observe(document.body, { attributes: true, childList: true, characterData: true, subtree: true });
}
const startProbe = () => {
  stopProbe();
  const channel = new MessageChannel();
  // The timeline: each gap over 8 ms (when it began, how long) and each DOM change, from the start of the probe.
  const run = { running: true, busy: 0, longest: 0, last: performance.now(), began: performance.now(), calls: {}, mutations: 0, timeline: [] };
  channel.port1.onmessage = () => {
    if (!run.running) return;
    const at = performance.now();
    const gap = at - run.last;
    if (gap > 4) run.busy += gap;
    if (gap > 8) run.timeline.push(`+${Math.round(run.last - run.began)} busy ${Math.round(gap)}`);
    run.longest = Math.max(run.longest, gap);
    run.last = at;
    channel.port2.postMessage(0);
  };
  channel.port2.postMessage(0);
  probe = run;
};
let mainThread = null;
// When the engine gives the element its source: how long the rest of that
// task runs (the commit that set it, with what runs in it after the source),
// how much of it the element's own load() and play() take (the web view's
// work of opening the file), when the next frame's animation callbacks ran
// (what ran before them is script, the page's and the web view's tasks) and
// when that frame had been painted (after them: the web view's style, layout
// and paint).
let afterSource = null;
// Notes into `noted`, from `setAt`, when the next frame's animation callbacks
// ran (frameMs) and when that frame had been painted (paintedMs).
const noteNextFrame = (noted, setAt) => {
  requestAnimationFrame(() => {
    noted.frameMs = Math.round(performance.now() - setAt);
    const painted = new MessageChannel();
    painted.port1.onmessage = () => {
      noted.paintedMs = Math.round(performance.now() - setAt);
    };
    painted.port2.postMessage(0);
  });
};
{
  for (const method of ['load', 'play']) {
    const call = HTMLMediaElement.prototype[method];
    audio[method] = function (...args) {
      const began = performance.now();
      try {
        return call.apply(this, args);
      } finally {
        if (afterSource && afterSource.taskMs === null) afterSource.elementCallsMs += performance.now() - began;
      }
    };
  }
  const property = Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, 'src');
  Object.defineProperty(audio, 'src', {
    configurable: true,
    get: () => property.get.call(audio),
    set: (value) => {
      property.set.call(audio, value);
      const setAt = performance.now();
      const noted = { taskMs: null, frameMs: null, paintedMs: null, elementCallsMs: 0 };
      afterSource = noted;
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        noted.taskMs = Math.round(performance.now() - setAt);
      };
      channel.port2.postMessage(0);
      noteNextFrame(noted, setAt);
    },
  });
}
audio.addEventListener('loadstart', () => {
  loadstartAt = performance.now();
  sourcedAt = liveUrls.get(audio.src) ?? loadstartAt;
  metadataAt = null;
  mainThread = null;
  playingNow = false;
  untilPlaying = new Promise((resolve) => {
    nowPlaying = resolve;
  });
  if (variant === 'probe') startProbe();
});
audio.addEventListener('loadedmetadata', () => {
  metadataAt = performance.now();
  mainThread = stopProbe();
});
audio.addEventListener('playing', () => {
  playingNow = true;
  nowPlaying();
  // A start from the track's address (not an in-memory file) is a streamed fall-back.
  starts.push({ index: activeIndex(), at: performance.now(), sourcedAt, loadstartAt, metadataAt, mainThread, afterSource, fromDatabase: databaseUrls.has(audio.src), streamed: !audio.src.startsWith('blob:') });
  wake();
});

// Media errors of the element, with the slide that was active and the copy
// it was opening: the persistent layer's, the one held in memory, or the
// track's address (a streamed fall-back).
const errors = [];
const copyOf = (src) => (databaseUrls.has(src) ? 'persistent' : src.startsWith('blob:') ? 'memory' : 'address');
// Noted before the engine's own handler runs: that handler may give the
// element its next source at once, which clears the error and the address.
const noteError = () => {
  errors.push({ index: activeIndex(), code: audio.error?.code ?? null, message: audio.error?.message ?? '', src: audio.src.slice(0, 40), copy: copyOf(audio.src), fromDatabase: databaseUrls.has(audio.src) });
};
{
  let proto = Object.getPrototypeOf(audio);
  while (proto && !Object.getOwnPropertyDescriptor(proto, 'onerror')) proto = Object.getPrototypeOf(proto);
  const handler = Object.getOwnPropertyDescriptor(proto, 'onerror');
  const wrap = (engine) =>
    typeof engine === 'function'
      ? function (event) {
          noteError();
          return engine.call(this, event);
        }
      : engine;
  const present = audio.onerror;
  Object.defineProperty(audio, 'onerror', { configurable: true, get: () => handler.get.call(audio), set: (engine) => handler.set.call(audio, wrap(engine)) });
  audio.onerror = present;
}
// The engine's own warnings (a reopen, a copy dropped for its address, a
// stall, the track's failure), with the slide that was active: the reason of
// a slide the feed passed by itself.
const warnings = [];
{
  const warn = console.warn.bind(console);
  console.warn = (...args) => {
    const text = args.map((a) => (typeof a === 'string' ? a : JSON.stringify(a) ?? String(a))).join(' ');
    if (text.startsWith('[Audio]')) warnings.push({ index: activeIndex(), at: Math.round(performance.now()), text: text.slice(0, 160) });
    warn(...args);
  };
}
let errorsSent = 0;
let warningsSent = 0;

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
    // What is sent is counted now: what comes while the bench answers (its
    // "Next" among it) goes with the next start.
    const newErrors = errors.slice(errorsSent);
    const newWarnings = warnings.slice(warningsSent);
    const newActivations = activations.slice(activationsSent);
    errorsSent = errors.length;
    warningsSent = warnings.length;
    activationsSent = activations.length;
    answer = await post({
      kind: 'playing',
      index: start.index,
      id: activeId(),
      activationToPlayingMs: activated === undefined ? null : Math.round(start.at - activated),
      // The start in its parts: activation -> source given (reading the file,
      // making its address), -> metadata, -> playing.
      activationToSourceMs: activated === undefined || start.sourcedAt === null ? null : Math.round(start.sourcedAt - activated),
      sourceToMetadataMs: start.sourcedAt === null || start.metadataAt === null ? null : Math.round(start.metadataAt - start.sourcedAt),
      // Of it, until the element's "loadstart" reached the page (the rest of the task that gave the source, and what ran before the event).
      sourceToLoadstartMs: start.sourcedAt === null || start.loadstartAt === null ? null : Math.round(start.loadstartAt - start.sourcedAt),
      metadataToPlayingMs: start.metadataAt === null ? null : Math.round(start.at - start.metadataAt),
      mainThread: { ...start.mainThread, ...start.afterSource },
      held: held(),
      dom: domNodes(),
      slides: slideCount(),
      cards: fullCards(),
      errors: errors.length,
      errorsFromDatabase: errors.filter((error) => error.fromDatabase).length,
      fromDatabase: start.fromDatabase,
      streamed: start.streamed,
      // What went wrong since the last start, for the slides it passed.
      newErrors,
      newWarnings,
      newActivations,
      playingAt: Math.round(start.at),
    });
  }
} catch (error) {
  observer.disconnect();
  return { error: `the page half failed: ${error?.stack ?? error}` };
}
observer.disconnect();

// The bare element: the same files (from the bench's answer), each given to
// one plain audio element as an object URL and played, in this same window;
// the player is paused by then. Once with the bytes read whole into memory
// first, once with the Blobs the player's persistent layer holds for them.
// Timed as the player's starts are: the object URL made -> metadata -> playing.
const bareStarts = { memory: [], database: [], routed: [], switched: [], pieces: [] };
if (answer.done === true && Array.isArray(answer.bare) && answer.bare.length > 0) {
  window.fetch = fetchAsIs;
  const paused = await waitFor(() => audio.paused || undefined, 5000);
  if (!paused) audio.pause();
  const inMemory = [];
  // The same bytes as a Blob of the pieces the response's stream gave, one
  // part per piece.
  const inPieces = [];
  for (const { url } of answer.bare) {
    const response = await fetch(url);
    inMemory.push(new Blob([await response.arrayBuffer()], { type: response.headers.get('content-type') ?? '' }));
    const again = await fetch(url);
    const reader = again.body.getReader();
    const pieces = [];
    for (let read = await reader.read(); !read.done; read = await reader.read()) pieces.push(read.value);
    inPieces.push(new Blob(pieces, { type: again.headers.get('content-type') ?? '' }));
  }
  const database = await new Promise((resolve) => {
    const open = indexedDB.open(answer.database);
    open.onerror = () => resolve([]);
    open.onsuccess = () => {
      const store = open.result.transaction(answer.store, 'readonly').objectStore(answer.store);
      const found = [];
      for (const { id } of answer.bare) {
        const request = store.get(id);
        request.onsuccess = () => {
          if (request.result instanceof Blob) found.push(request.result);
        };
      }
      store.transaction.oncomplete = () => resolve(found);
      store.transaction.onabort = () => resolve(found);
    };
  });
  const bare = new Audio();
  // A second bare element heard through a Web Audio graph (its source node,
  // an analyser, the speakers), as the player's element is for its spectrum.
  const routed = new Audio();
  let graph = null;
  try {
    graph = new AudioContext();
    const analyser = graph.createAnalyser();
    graph.createMediaElementSource(routed).connect(analyser);
    analyser.connect(graph.destination);
    await graph.resume();
  } catch {
    graph = null;
  }
  const once = (element, types, ms) =>
    new Promise((resolve) => {
      const listeners = new AbortController();
      const settle = (type) => {
        listeners.abort();
        clearTimeout(timer);
        resolve({ type, at: performance.now() });
      };
      for (const type of types) addUnseen.call(element, type, () => settle(type), { signal: listeners.signal });
      const timer = setTimeout(() => settle('timeout'), ms);
    });
  // "switched": the routed element is given each file while it still plays
  // the one before, as the player's element is on a slide change; the other
  // kinds start from an element emptied after the file before.
  const runs = [
    ...inMemory.map((b) => ['memory', b]),
    ...database.map((b) => ['database', b]),
    ...(graph ? inMemory.map((b) => ['routed', b]) : []),
    ...(graph ? inMemory.map((b) => ['switched', b]) : []),
    ...inPieces.map((b) => ['pieces', b]),
  ];
  let playingUrl = null;
  for (const [kind, blob] of runs) {
    const element = kind === 'routed' || kind === 'switched' ? routed : bare;
    if (kind !== 'switched') element.pause();
    const made = performance.now();
    const url = URL.createObjectURL(blob);
    const metadata = once(element, ['loadedmetadata', 'error'], 30000);
    const playing = once(element, ['playing', 'error'], 30000);
    if (variant === 'probe') startProbe();
    element.src = url;
    // The next frame here has nothing of the page's to show: what delays it
    // is the element's own start on the main thread.
    const frame = { frameMs: null, paintedMs: null };
    noteNextFrame(frame, performance.now());
    element.load();
    element.play().catch(() => undefined);
    const noted = metadata.then((meta) => ({ meta, thread: stopProbe() }));
    const [{ meta, thread }, play] = await Promise.all([noted, playing]);
    bareStarts[kind].push(
      play.type === 'playing'
        ? { total: Math.round(play.at - made), toMetadata: meta.type === 'loadedmetadata' ? Math.round(meta.at - made) : null, ...frame, busy: thread?.busyMs ?? null, longest: thread?.longestMs ?? null, timeline: thread?.timeline ?? null }
        : { failed: `${play.type} ${element.error?.code ?? ''}`.trim() },
    );
    // Plays as long as the player's tracks did before the next one.
    await new Promise((resolve) => setTimeout(resolve, answer.dwellMs ?? 300));
    if (playingUrl) URL.revokeObjectURL(playingUrl);
    playingUrl = null;
    if (kind === 'switched') {
      playingUrl = url;
      continue;
    }
    element.pause();
    element.removeAttribute('src');
    element.load();
    URL.revokeObjectURL(url);
  }
  routed.pause();
  if (playingUrl) URL.revokeObjectURL(playingUrl);
  await graph?.close();
  await post({ kind: 'bare', starts: bareStarts });
}
return { done: answer.done === true, starts: starts.length, bareStarts: Object.values(bareStarts).reduce((sum, kind) => sum + kind.length, 0) };
