// A signed-in user's cloud playlists in the shipped export: the user signs
// in through the landing page (Firebase Auth emulator), the community
// service's origin is routed to its loopback stand-in, catalogs are small
// fixtures whose audio lives on the loopback content host.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { COMMUNITY_ORIGIN, browserSuite, catalogFile, routeOrigin, screenshots, serveExport, startAll, until } from './harness.mjs';
import { clearAccounts, emulatorIdToken, landingFragment, routeAuthToEmulator } from './auth-emulator.mjs';
import { startCommunityService } from '../../tests/fakes/community-service.mjs';
import { startContentHost } from '../../tests/fakes/content-host.mjs';


let server;
let host;
let community;
const suite = browserSuite(async () => ([server, host, community] = await startAll([serveExport(), startContentHost(), startCommunityService()])));

beforeEach(async () => {
  await clearAccounts();
  community.clearLog();
  community.state.playlists.clear();
  community.state.plays.clear();
});

const track = (id, file, title = `Song ${id}`) => ({
  id,
  title,
  artist: 'Loopback',
  audioUrl: `${host.baseUrl}/audio/${file}`,
  durationSec: 0,
  source: 'jamendo',
});

function catalog(slug, firstId) {
  const tracks = Array.from({ length: 10 }, (_, i) => ({ ...track(String(firstId + i), 'three-minutes.wav'), coverUrl: null }));
  return catalogFile(slug, tracks);
}
const catalogs = () => ({ 'background-music': catalog('background-music', 1000) });

/** A fresh desktop page (empty storage) with the stand-ins routed in and the feed's test hook. */
async function newPage() {
  const context = await suite.newContext();
  await routeAuthToEmulator(context);
  await routeOrigin(context, COMMUNITY_ORIGIN, community.baseUrl);
  const fixtures = catalogs();
  await context.route('**/data/music/*.json', (route) => {
    const body = fixtures[path.basename(new URL(route.request().url()).pathname, '.json')];
    return body ? route.fulfill({ contentType: 'application/json', body: JSON.stringify(body) }) : route.fulfill({ status: 404, body: '' });
  });
  const page = await context.newPage();
  await page.addInitScript(() => {
    window.__PAVIX_DESKTOP__ = true;
    window.__PAVIX_TEST_FEED__ = (api) => {
      window.__feed = api;
    };
  });
  return page;
}

const claims = { sub: 'google-cloud', email: 'cloud@example.com', name: 'Cloud User' };
const activeCard = (page) => page.locator('[data-slide-index][data-active="true"]');
const feedState = (page) => page.evaluate(() => window.__feed.state());
const playlistGets = () => community.requests().filter((r) => r.method === 'GET' && r.path === '/api/music/playlists');

/** Seeds the user's playlists under the id the emulator gives them, then signs in through the landing page. */
async function signInWithPlaylists(page, playlists) {
  const { localId } = await emulatorIdToken(claims);
  community.state.playlists.set(localId, playlists);
  await page.goto(`${server.baseUrl}/desktop-auth#${landingFragment(claims)}`);
  await page.waitForURL((url) => url.pathname === '/', { timeout: 60_000 });
  return localId;
}

test('after sign-in the first playlist takes over once; the save sheet saves into the service', async () => {
  const page = await newPage();
  await page.goto(`${server.baseUrl}/`);
  await page.waitForFunction(() => window.__feed?.state().selectedChannelSlug === 'background-music');

  const uid = await signInWithPlaylists(page, [
    { id: 'pl-road', name: 'Road Trip', tracks: [track('r1', 'three-minutes.wav'), track('r2', 'three-minutes.wav')] },
    { id: 'pl-gym', name: 'Gym', tracks: [] },
  ]);
  await page.waitForFunction(() => window.__feed?.state().selectedChannelSlug === 'playlist');
  assert.deepEqual((await feedState(page)).slideIds, ['r1', 'r2']);
  assert.equal((await activeCard(page).locator('[data-channel-chip]').textContent()).trim(), 'Road Trip');
  await page.screenshot({ path: path.join(screenshots, 'cloud-feed-playlist.png') });
  const token = playlistGets()[0].headers.authorization;
  assert.match(token, /^Bearer eyJ/);

  // The Playlist tab shows the player's shuffle flag, on by default; its pill turns it off, and the flag is kept.
  await page.locator('[data-library-sidebar] [data-tab="playlists"]').click();
  const pill = page.locator('[data-playlist-row="pl-road"] [data-shuffle-pill]');
  assert.equal(await pill.getAttribute('aria-pressed'), 'true');
  await pill.click();
  await page.waitForFunction(() => document.querySelector('[data-playlist-row="pl-road"] [data-shuffle-pill]').getAttribute('aria-pressed') === 'false');
  assert.equal(await page.evaluate(() => localStorage.getItem('music_shuffle')), 'false');

  // Another channel, picked in the Channel tab, then a reload of the playlists: no second switch. The reloaded
  // list has a new playlist holding the active track, so its save button turning "saved" shows the player took
  // the reloaded answer, when a second switch would have happened.
  await page.locator('[data-library-sidebar] [data-tab="channels"]').click();
  await page.locator('[data-channel-row="background-music"] [data-channel-head]').click();
  await page.waitForFunction(() => window.__feed.state().selectedChannelSlug === 'background-music');
  const { slideIds, activeIndex } = await feedState(page);
  const channelTrack = slideIds[activeIndex];
  const saveButton = page.locator(`[data-action-column="${channelTrack}"] [data-action="save"]`);
  assert.doesNotMatch(await saveButton.getAttribute('class'), /text-yellow-400/);
  community.state.playlists.get(uid).push({ id: 'pl-fresh', name: 'Fresh', tracks: [track(channelTrack, 'short.wav')] });
  await page.evaluate(() => window.dispatchEvent(new Event('music-playlists-updated')));
  await page.waitForFunction(
    (id) => document.querySelector(`[data-action-column="${id}"] [data-action="save"]`)?.classList.contains('text-yellow-400'),
    channelTrack,
  );
  assert.equal((await feedState(page)).selectedChannelSlug, 'background-music');
  assert.equal((await feedState(page)).slideIds[(await feedState(page)).activeIndex], channelTrack);

  // Save the active channel track into the second playlist.
  const saved = (await feedState(page)).slideIds[(await feedState(page)).activeIndex];
  await activeCard(page).locator('[data-action="save"]').click();
  const sheet = page.locator('[data-save-sheet]');
  await sheet.getByText('Road Trip').waitFor();
  await page.screenshot({ path: path.join(screenshots, 'cloud-feed-save-sheet.png') });
  await sheet.getByText('Gym').click();
  await sheet.waitFor({ state: 'detached' });
  const gym = community.state.playlists.get(uid).find((p) => p.id === 'pl-gym');
  assert.deepEqual(gym.tracks.map((t) => t.id), [saved]);
  const add = community.requests().find((r) => r.method === 'POST' && r.path === '/api/music/playlists/pl-gym/tracks');
  assert.equal(JSON.parse(add.body).track.id, saved);
});

test('a track that plays to its end is counted once, with its id', async () => {
  const page = await newPage();
  await signInWithPlaylists(page, [{ id: 'pl-short', name: 'Short', tracks: [track('s1', 'short.wav'), track('s2', 'three-minutes.wav')] }]);
  await page.waitForFunction(() => window.__feed?.state().slideIds[0] === 's1');
  await page.waitForFunction(() => window.__feed.state().activeIndex === 1, undefined, { timeout: 20_000 });
  const played = () => community.requests().filter((r) => r.method === 'POST' && r.path === '/api/music/track-played');
  await until(() => played().length > 0, 'the play count request');
  assert.deepEqual(played().map((r) => JSON.parse(r.body)), [{ trackId: 's1' }]);
  assert.equal(played()[0].headers.authorization, undefined);
  assert.equal(community.state.plays.get('s1'), 1);
});
