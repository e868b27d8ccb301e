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
window.fetch = (input, init) => {
  if (typeof input === 'string' && input.startsWith(COMMUNITY_ORIGIN)) input = COMMUNITY + input.slice(COMMUNITY_ORIGIN.length);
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

if (!(await waitFor(() => document.querySelector('[data-library-sidebar][data-shown="true"] [data-tab="playlists"]'), 10000))) {
  return { error: 'no sidebar' };
}
click('[data-tab="playlists"]');
// Loaded again now that the stand-in answers: an empty list of a signed-in user.
window.dispatchEvent(new Event('music-playlists-updated'));
result.signedIn = Boolean(await waitFor(() => document.querySelector('[data-playlists-empty="signed-in"]'), 10000));
if (!result.signedIn) return { error: 'not signed in', result, text: document.querySelector('[data-tab-view="playlists"]')?.textContent };

// The real dialog: the driver opens the home folder and takes every file it shows.
click('[data-pick-files]');
result.firstPick = (await waitFor(() => (names().length > 0 ? names() : undefined), 45000)) ?? null;
if (!result.firstPick) return { error: 'nothing picked', result };
result.firstTarget = document.querySelector('[data-upload-target]')?.value ?? null;
click('[data-upload-save]');
await waitFor(() => !document.querySelector('[data-upload-panel]'), 20000);
result.firstError = document.querySelector('[data-playlist-error]')?.textContent ?? null;
const afterFirst = (await service('/api/music/playlists')).data;
result.afterFirst = afterFirst;
const playlistId = afterFirst?.[0]?.id;
if (!playlistId) return { error: 'no playlist made', result };

// The same file again, into the same playlist: a numbered copy.
click('[data-pick-files]');
result.secondPick = (await waitFor(() => (names().length > 0 ? names() : undefined), 45000)) ?? null;
if (!result.secondPick) return { error: 'nothing picked the second time', result };
const select = document.querySelector('[data-upload-target]');
select.value = playlistId;
select.dispatchEvent(new Event('change', { bubbles: true }));
await waitFor(() => document.querySelector('[data-upload-target]')?.value === playlistId && !document.querySelector('[data-upload-name]'), 3000);
click('[data-upload-save]');
await waitFor(() => !document.querySelector('[data-upload-panel]'), 20000);
result.secondError = document.querySelector('[data-playlist-error]')?.textContent ?? null;
const tracks = (await service('/api/music/playlists')).data.find((playlist) => playlist.id === playlistId)?.tracks ?? [];
result.tracks = tracks;
await waitFor(() => document.querySelector(`[data-playlist-row="${CSS.escape(playlistId)}"] [data-play-playlist]`), 5000);

// Play the list. The download label of a.mp3's card is watched from the start.
const labels = [];
const watcher = new MutationObserver(() => {
  for (const label of document.querySelectorAll('[data-download-label]')) {
    const text = label.textContent.trim();
    if (labels[labels.length - 1] !== text) labels.push(text);
  }
});
watcher.observe(document.body, { subtree: true, childList: true, characterData: true });
click(`[data-playlist-row="${CSS.escape(playlistId)}"] [data-play-playlist]`);
const audio = await waitFor(() => {
  const element = engineAudio();
  return element && element.currentTime > 0.3 && activeIndex() === 0 ? element : undefined;
}, 15000);
result.audio = audio ? { src: audio.src.slice(0, 5), time: audio.currentTime, at: now() } : null;
result.firstCard = card(tracks[0]?.id ?? '');

// a.mp3 ends; the clip plays in the surface. Whether it plays is read at
// each of its "timeupdate" events as well as every 50 ms: on a busy machine
// the three seconds of the clip may pass between two polls.
const video = await waitFor(() => document.querySelector('[data-local-video]'), 15000);
if (!video) return { error: 'no local-video element', result, labels };
const events = [];
for (const name of ['playing', 'ended', 'error']) video.addEventListener(name, () => events.push({ name, at: now() }));
const seen = (holds) => {
  let state;
  const look = () => {
    if (!state && holds()) state = { src: video.src, playing: true, width: video.videoWidth, height: video.videoHeight, duration: video.duration, at: now() };
  };
  video.addEventListener('timeupdate', look);
  return async (ms) => {
    const found = await waitFor(() => (look(), state), ms);
    video.removeEventListener('timeupdate', look);
    return found;
  };
};
const clipPlays = seen(() => activeIndex() === 1 && !video.paused && video.currentTime > 0.2);
result.video = (await clipPlays(15000)) ?? { src: video.src, playing: false, width: video.videoWidth, height: video.videoHeight, activeIndex: activeIndex(), paused: video.paused, time: video.currentTime };
result.ended = (await waitFor(() => events.some((event) => event.name === 'ended'), 15000)) ? now() : null;
result.movedOn = (await waitFor(() => activeIndex() === 2, 8000)) ? now() : null;
watcher.disconnect();
result.labels = labels;
// The list repeats: what the clip did up to here (a slow run may come round to it again).
result.events = events.slice();
// Counted plays reach the stand-in without the page waiting for an answer.
const ids = encodeURIComponent(tracks.map((track) => track.id).join(','));
for (let i = 0; i < 50; i++) {
  result.plays = (await service(`/api/music/track-plays?ids=${ids}`)).data;
  if (result.plays?.[tracks[1]?.id] >= 1) break;
  await wait(100);
}

// Back to the clip for the snapshot: it plays again in its surface.
const replays = seen(() => activeIndex() === 1 && !video.paused && video.currentTime > 0.3 && getComputedStyle(video).opacity === '1');
document.querySelector('[data-slide-index="1"]')?.scrollIntoView();
result.replay = Boolean(await replays(15000));
return result;
