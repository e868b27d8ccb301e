// Second run of the local-files window test, signed in (the first run stored
// the user). The shipped export names the community service's public origin;
// this run sends those requests to the loopback stand-in COMMUNITY. The
// "Files" button opens the real GTK dialog, which the driver beside the
// program answers: first with every file the filter shows in the home
// folder, then with a.mp3 alone. Then the new playlist plays: a.mp3 is downloaded with
// its label and plays, clip.MOV plays in the local-video surface, ends,
// counts one play and the feed moves on. The run ends with the clip playing
// again, for the snapshot.
const COMMUNITY_ORIGIN = 'https://community.pavix.app';
const pageFetch = window.fetch.bind(window);
// When the page asked for each file from disk, in ms since the script began.
const fileFetches = [];
window.fetch = (input, init) => {
  if (typeof input === 'string' && input.startsWith(COMMUNITY_ORIGIN)) input = COMMUNITY + input.slice(COMMUNITY_ORIGIN.length);
  if (typeof input === 'string' && input.startsWith('http://asset.localhost/')) fileFetches.push({ url: input, ms: now().ms });
  return pageFetch(input, init);
};
const service = async (path) => (await pageFetch(`${COMMUNITY}${path}`, { headers: { Authorization: `Bearer ${TOKEN}` }, cache: 'no-store' })).json();
const click = (selector) => {
  const element = document.querySelector(selector);
  if (!element) throw new Error(`nothing to click: ${selector}`);
  element.click();
};
const names = () => Array.from(document.querySelectorAll('[data-upload-names] li'), (li) => li.textContent.trim());
const result = {};
// When each step was reached, in ms since the script began.
const steps = [];
const step = (name) => steps.push({ name, ms: now().ms });
result.steps = steps;
// The wall clock (UTC) when the script began, beside the dialog driver's times.
result.began = new Date(Date.now() - now().ms).toISOString().slice(11, 23);

// The cards' download labels, each with its card's track, watched from the
// start: the first playlist takes over the feed as soon as it is saved.
const labels = [];
const watcher = new MutationObserver(() => {
  for (const label of document.querySelectorAll('[data-download-label]')) {
    const track = label.closest('[data-track-card]')?.getAttribute('data-track-card') ?? null;
    const text = label.textContent.trim();
    const last = labels.filter((entry) => entry.track === track).pop();
    if (last?.text !== text) labels.push({ track, text, ms: now().ms, active: activeIndex() });
  }
});
watcher.observe(document.body, { subtree: true, childList: true, characterData: true });

if (!(await waitFor(() => document.querySelector('[data-library-sidebar][data-shown="true"] [data-tab="playlists"]'), 60000))) {
  return { error: 'no sidebar', result };
}
step('sidebar');
click('[data-tab="playlists"]');
// Loaded again now that the stand-in answers: an empty list of a signed-in user.
window.dispatchEvent(new Event('music-playlists-updated'));
result.signedIn = Boolean(await waitFor(() => document.querySelector('[data-playlists-empty="signed-in"]'), 60000));
step('signed in');
if (!result.signedIn) return { error: 'not signed in', result, text: document.querySelector('[data-tab-view="playlists"]')?.textContent };

// The real dialog: the driver opens the home folder and takes every file it shows.
click('[data-pick-files]');
result.firstPick = (await waitFor(() => (names().length > 0 ? names() : undefined), 120000)) ?? null;
step('first pick');
if (!result.firstPick) return { error: 'nothing picked', result };
result.firstTarget = document.querySelector('[data-upload-target]')?.value ?? null;
click('[data-upload-save]');
await waitFor(() => !document.querySelector('[data-upload-panel]'), 60000);
step('first save');
result.firstError = document.querySelector('[data-playlist-error]')?.textContent ?? null;
const afterFirst = (await service('/api/music/playlists')).data;
result.afterFirst = afterFirst;
const playlistId = afterFirst?.[0]?.id;
if (!playlistId) return { error: 'no playlist made', result };

// The same file again, into the same playlist: a numbered copy.
click('[data-pick-files]');
result.secondPick = (await waitFor(() => (names().length > 0 ? names() : undefined), 120000)) ?? null;
step('second pick');
if (!result.secondPick) return { error: 'nothing picked the second time', result };
const select = document.querySelector('[data-upload-target]');
select.value = playlistId;
select.dispatchEvent(new Event('change', { bubbles: true }));
await waitFor(() => document.querySelector('[data-upload-target]')?.value === playlistId && !document.querySelector('[data-upload-name]'), 10000);
click('[data-upload-save]');
await waitFor(() => !document.querySelector('[data-upload-panel]'), 60000);
step('second save');
result.secondError = document.querySelector('[data-playlist-error]')?.textContent ?? null;
const tracks = (await service('/api/music/playlists')).data.find((playlist) => playlist.id === playlistId)?.tracks ?? [];
result.tracks = tracks;
await waitFor(() => document.querySelector(`[data-playlist-row="${CSS.escape(playlistId)}"] [data-play-playlist]`), 30000);

// What the media elements do, recorded at their own events from before the
// action that starts them, with the active slide at that moment. The
// engine's audio element is never put in the page, so every element is
// watched from its first play() call (its "playing" comes after it); slide
// changes go into the same record. Waits look for a recorded event, never
// for a position sampled at some moment: on a busy machine a short file may
// start and end between two looks.
const record = [];
const waiters = new Set();
const note = (entry) => {
  const noted = { seq: record.length, ...entry, at: now().ms };
  record.push(noted);
  for (const waiter of Array.from(waiters)) waiter(noted);
};
const watched = new WeakSet();
const watch = (element) => {
  if (watched.has(element)) return;
  watched.add(element);
  const video = element instanceof HTMLVideoElement;
  for (const name of ['playing', 'timeupdate', 'ended', 'pause', 'error', ...(video ? ['transitionend'] : [])]) {
    element.addEventListener(name, () =>
      note({
        name,
        kind: video ? 'video' : 'audio',
        src: element.src,
        time: element.currentTime,
        paused: element.paused,
        active: activeIndex(),
        ...(video ? { width: element.videoWidth, height: element.videoHeight, duration: element.duration, opacity: getComputedStyle(element).opacity } : {}),
      }),
    );
  }
};
{
  const play = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function (...args) {
    watch(this);
    return play.apply(this, args);
  };
}
let shownIndex = activeIndex();
new MutationObserver(() => {
  const index = activeIndex();
  if (index !== shownIndex) note({ name: 'active', index: (shownIndex = index) });
}).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-active'] });

/** The first recorded event after `after` (a seq) for which `holds`, or undefined after `ms`. */
function recorded(holds, ms, after = -1) {
  const found = record.find((entry) => entry.seq > after && holds(entry));
  if (found) return Promise.resolve(found);
  return new Promise((resolve) => {
    const done = (entry) => {
      clearTimeout(timer);
      waiters.delete(check);
      resolve(entry);
    };
    const check = (entry) => {
      if (entry.seq > after && holds(entry)) done(entry);
    };
    const timer = setTimeout(() => done(undefined), ms);
    waiters.add(check);
  });
}
const isClip = (entry) => entry.kind === 'video' && entry.src === tracks[1]?.audioUrl;

// Play the list.
const surface = document.querySelector('[data-local-video]');
if (surface) watch(surface);
step('play');
const playAt = now().ms;
click(`[data-playlist-row="${CSS.escape(playlistId)}"] [data-play-playlist]`);

// a.mp3 is downloaded, then plays from memory: its position passes 0.3 s while it is the active slide.
const audio = await recorded(
  (entry) => entry.kind === 'audio' && entry.name === 'timeupdate' && entry.src.startsWith('blob:') && entry.active === 0 && entry.time > 0.3,
  90000,
);
step('audio plays');
result.audio = audio ? { src: audio.src.slice(0, 5), time: audio.time, at: audio.at } : null;
result.firstCard = card(tracks[0]?.id ?? '');
if (!audio) return { error: 'a.mp3 did not play', result, labels, record: record.slice(-40) };

// a.mp3 ends; the clip plays in the surface as the second slide, ends once, counts one play, and the feed moves on.
const clipPlays = await recorded(
  (entry) => isClip(entry) && entry.name === 'timeupdate' && entry.active === 1 && !entry.paused && entry.time > 0.2,
  90000,
  audio.seq,
);
step('clip plays');
// The element reports the clip's frame size only once WebKit's video sink has
// it, which on a busy machine can be after the first frames played: the size
// is the first one the clip's events of this play carry.
const sized = clipPlays && (await recorded((entry) => isClip(entry) && entry.width > 0, 5000, clipPlays.seq - 1));
result.video = clipPlays
  ? { src: clipPlays.src, playing: true, width: sized?.width ?? 0, height: sized?.height ?? 0, duration: clipPlays.duration, at: clipPlays.at }
  : { src: document.querySelector('[data-local-video]')?.src ?? null, playing: false, activeIndex: activeIndex() };
// Its end: the "ended" event, or its last frame where the web view fires none (the engine then
// moves on by itself a moment later).
const lastFrame = (entry) => entry.name === 'timeupdate' && !entry.paused && entry.time >= entry.duration - 0.1;
const ended = clipPlays && (await recorded((entry) => isClip(entry) && (entry.name === 'ended' || lastFrame(entry)), 90000, clipPlays.seq));
step('clip ended');
result.ended = ended ? ended.at : null;
const movedOn = ended && (await recorded((entry) => entry.name === 'active' && entry.index === 2, 90000, ended.seq));
step('moved on');
result.movedOn = movedOn ? movedOn.at : null;
watcher.disconnect();
result.labels = labels.filter((entry) => entry.track === tracks[0]?.id).map((entry) => entry.text);
// Every card's labels, with when and on which active slide they showed, for a report without a.mp3's.
if (result.labels.length === 0) result.allLabels = labels;
// The feed's background warm-up may have read a.mp3 whole before the list
// was played; it then plays from memory with no download (and no label).
result.fetchedBeforePlay = fileFetches.some((entry) => entry.url === tracks[0]?.audioUrl && entry.ms < playAt);
result.fileFetches = fileFetches.map(({ url, ms }) => ({ file: decodeURIComponent(url).split('/').pop(), ms, beforePlay: ms < playAt }));
// What the clip did from a.mp3's play to the move on (the list repeats: a slow run may come round to it again).
const last = movedOn?.seq ?? record.length;
result.events = record
  .filter((entry) => entry.seq > audio.seq && entry.seq <= last && isClip(entry) && ['playing', 'ended', 'error'].includes(entry.name))
  .map(({ name, at }) => ({ name, at }));
result.endedBy = result.events.some((entry) => entry.name === 'ended') ? 'event' : movedOn ? 'last frame' : null;
if (!movedOn) return { error: 'the clip did not play through', result, record: record.slice(audio.seq, audio.seq + 60) };

// Counted plays reach the stand-in without the page waiting for an answer.
const ids = encodeURIComponent(tracks.map((track) => track.id).join(','));
const playsUntil = performance.now() + 60000;
for (;;) {
  result.plays = (await service(`/api/music/track-plays?ids=${ids}`)).data;
  if (result.plays?.[tracks[1]?.id] >= 1 || performance.now() >= playsUntil) break;
  await wait(200);
}
step('play counted');

// Back to the clip for the snapshot: it plays again in its surface, shown in full. The feed's own
// smooth scroll to the third slide may still run after the move on and would overtake a scroll
// made meanwhile, so the test scrolls back once the third slide has stood still for 300 ms.
const slotTop = (index) => document.querySelector(`[data-slide-index="${index}"]`)?.getBoundingClientRect().top;
const tops = [];
result.restedAt = await waitFor(() => {
  tops.push(slotTop(2));
  const last = tops.slice(-4);
  return last.length === 4 && last.every((top) => top !== undefined && top === last[0]) && now().ms;
}, 30000, 100) ?? null;
step('feed rests');
const before = record.length - 1;
document.querySelector('[data-slide-index="1"]')?.scrollIntoView();
const replay = await recorded(
  (entry) => isClip(entry) && entry.active === 1 && !entry.paused && entry.time > 0.3 && entry.opacity === '1',
  90000,
  before,
);
step('clip plays again');
result.replay = Boolean(replay);
if (!replay) {
  // What the page did after the scroll back, and where the surface's element stands.
  const after = record.slice(before + 1).map(({ seq, src, width, height, duration, ...rest }) => ({ ...rest, clip: src === tracks[1]?.audioUrl }));
  result.afterScroll = [...after.filter((entry) => entry.name !== 'timeupdate').slice(0, 40), ...after.slice(-8)];
  result.surfaceState = mediaState(document.querySelector('[data-local-video]'));
  // Where the feed stands: did the scroll back move the scroller, and which slide is active.
  const scroller = document.querySelector('[data-feed-scroller]');
  result.feedAfterScroll = {
    activeIndex: activeIndex(),
    scrollTop: scroller?.scrollTop ?? null,
    slideHeight: scroller?.clientHeight ?? null,
    slideTops: [0, 1, 2].map((index) => slotTop(index) ?? null),
  };
}
return result;
