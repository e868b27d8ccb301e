// Failures and sign-outs in the library and the save sheet, in the shipped
// export against the loopback stand-ins and a user signed in through the
// Firebase Auth emulator: a refused add shown inside its dialog, a community
// service that is down and then back (Retry, and a load again on window
// focus), a sign-out that leaves nothing of the last user on screen, and the
// community list asked for with the signed-in user's id.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { AI_ORIGIN, COMMUNITY_ORIGIN, browserSuite, catalogFile, forward, screenshots, serveExport, startAll, until } from './harness.mjs';
import { clearAccounts, emulatorIdToken, landingFragment, routeAuthToEmulator } from './auth-emulator.mjs';
import { startAiService } from '../../tests/fakes/ai-service.mjs';
import { startCommunityService } from '../../tests/fakes/community-service.mjs';
import { startContentHost } from '../../tests/fakes/content-host.mjs';

const claims = { sub: 'google-failures', email: 'failures@example.com', name: 'Failure Tester' };
const SEARCHED = { youtube_id: 'addRefused1', title: 'Refused Song', artist: 'Band', duration_sec: 61, thumbnail: '' };

let server;
let ai;
let community;
let content;
let context;
let uid;
/** While true, the community service's playlist list cannot be reached. */
let listDown = false;
const errors = [];

const track = (id, title) => ({ id, title, artist: 'Loopback', audioUrl: `${content.baseUrl}/audio/three-minutes.wav`, durationSec: 65, source: 'jamendo' });
const seeded = () => [
  { id: 'pl-first', name: 'First Mix', tracks: [track('f1', 'First One')] },
  { id: 'pl-second', name: 'Second Mix', tracks: [] },
];

const suite = browserSuite(
  async () =>
    ([server, ai, community, content] = await startAll([
      serveExport(),
      startAiService({ state: { searchResults: [SEARCHED] } }),
      startCommunityService(),
      startContentHost(),
    ])),
  { prepare, timeout: 120_000 },
);

/** What the file sets up once its servers and its browser run. */
async function prepare() {
  await clearAccounts();
  context = await suite.browser.newContext({ viewport: { width: 1280, height: 800 } });
  await routeAuthToEmulator(context);
  for (const [origin, target] of [
    [AI_ORIGIN, () => ai.baseUrl],
    [COMMUNITY_ORIGIN, () => community.baseUrl],
  ]) {
    await context.route(`${origin}/**`, (route) => {
      const url = new URL(route.request().url());
      const request = route.request();
      if (listDown && request.method() === 'GET' && url.pathname === '/api/music/playlists') return route.abort('connectionrefused');
      return forward(route, `${target()}${url.pathname}${url.search}`);
    });
  }
  await context.route('**/data/music/*.json', (route) => {
    const slug = path.basename(new URL(route.request().url()).pathname, '.json');
    const tracks = Array.from({ length: 3 }, (_, i) => ({ ...track(`${slug}-${i}`, `Song ${i}`), coverUrl: null }));
    return route.fulfill({ contentType: 'application/json', body: JSON.stringify(catalogFile(slug, tracks)) });
  });
  await context.addInitScript(() => {
    window.__PAVIX_DESKTOP__ = true;
    // The feed keeps playing the channel: no first playlist takes it over.
    localStorage.setItem('music_last_ctx', JSON.stringify({ type: 'channel', slug: 'background-music' }));
  });
  ({ localId: uid } = await emulatorIdToken(claims));
}

const requests = (method, pathname) => community.requests().filter((r) => r.method === method && r.path === pathname);
const activeCard = (page) => page.locator('[data-slide-index][data-active="true"]');

/** A page signed in through the landing page, with the user's playlists seeded. */
async function signedInPage() {
  community.state.playlists.set(uid, seeded());
  const page = await context.newPage();
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${server.baseUrl}/desktop-auth#${landingFragment(claims)}`);
  await page.waitForURL((url) => url.pathname === '/');
  await page.locator('[data-account-name]').waitFor({ timeout: 15_000 });
  return page;
}

async function openPlaylistTab(page) {
  await page.locator('[data-tab="playlists"]').click();
  await page.locator('[data-playlist-row="pl-first"]').waitFor();
}

describe('library failures', () => {
  test('a refused add from Search or Import shows inside the dialog, which keeps its track; the next choice adds', async () => {
    const page = await signedInPage();
    await openPlaylistTab(page);
    const dialog = page.locator('[data-add-dialog]');
    for (const [tab, language] of [['search', 'en'], ['import', 'vi']]) {
      if (language === 'vi') await page.locator('button[title="Toggle language"]').click();
      await page.locator(`[data-tab="${tab}"]`).click();
      if (tab === 'search') {
        await page.locator('[data-search-query]').fill('refused');
        await page.locator('[data-search-query]').press('Enter');
        await page.locator('[data-search-row="addRefused1"]').click();
        await page.locator('[data-search-row="addRefused1"] [data-search-add]').click();
      } else {
        await page.locator('[data-link-input]').first().fill('https://www.youtube.com/watch?v=importRefus');
        await page.locator('[data-link-add]').first().click();
      }
      await dialog.waitFor();
      const title = await dialog.locator('[data-add-track-title]').textContent();
      community.inject('POST', '/api/music/playlists/pl-second/tracks', { status: 500, body: { error: 'Playlist is full' } });
      await dialog.locator('[data-add-target="pl-second"]').click();
      await dialog.locator('[data-add-error]').waitFor();
      assert.equal(await dialog.locator('[data-add-error]').textContent(), 'Playlist is full');
      assert.equal(await dialog.locator('[data-add-track-title]').textContent(), title, 'the same track is still to be added');
      await page.screenshot({ path: path.join(screenshots, `library-add-refused-${language}.png`) });
      await dialog.locator('[data-add-target="pl-second"]').click();
      await dialog.waitFor({ state: 'detached' });
    }
    assert.deepEqual(
      community.state.playlists.get(uid).find((p) => p.id === 'pl-second').tracks.map((t) => t.id).sort(),
      ['yt_addRefused1', 'yt_importRefus'],
    );
    await page.locator('[data-tab="playlists"]').click();
    assert.equal(await page.locator('[data-playlist-error]').count(), 0, 'the tab shows no late copy of the refusal');
    await page.locator('button[title="Toggle language"]').click();
    await page.close();
  });

  test('service down: the tab and the sheet show the failure with Retry; Retry loads once it is back, and so does a window focus', async () => {
    const page = await signedInPage();
    await openPlaylistTab(page);
    const tabBox = page.locator('[data-playlist-error]');
    const sheet = page.locator('[data-save-sheet]');

    listDown = true;
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('music-playlists-updated')));
    await tabBox.locator('[data-load-failure]').waitFor();
    assert.equal(await page.locator('[data-playlist-row]').count(), 0);
    assert.equal(await tabBox.locator('[data-load-retry]').textContent(), 'Retry');

    await activeCard(page).locator('[data-action="save"]').click();
    await sheet.locator('[data-load-failure]').waitFor();
    assert.equal(await sheet.getByText('No playlists yet. Create one in the music library.').count(), 0, 'a failure never reads as an empty library');
    await page.screenshot({ path: path.join(screenshots, 'library-load-failed-sheet.png') });
    await page.getByTitle('Toggle language').dispatchEvent('click');
    assert.equal(await sheet.locator('[data-load-retry]').textContent(), 'Thử lại');
    await page.getByTitle('Toggle language').dispatchEvent('click');

    // Back up: each Retry loads its own list.
    listDown = false;
    await sheet.locator('[data-load-retry]').click();
    await sheet.getByText('First Mix').waitFor();
    await sheet.locator('[aria-label="Close"]').click();
    await tabBox.locator('[data-load-retry]').click();
    await page.locator('[data-playlist-row="pl-first"]').waitFor();
    assert.equal(await tabBox.count(), 0);

    // Down again, and back while the user is in another window: the window's focus loads both lists.
    listDown = true;
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('music-playlists-updated')));
    await tabBox.locator('[data-load-failure]').waitFor();
    await activeCard(page).locator('[data-action="save"]').click();
    await sheet.locator('[data-load-failure]').waitFor();
    listDown = false;
    community.clearLog();
    // Headless Chromium has no window focus to move between its pages: the
    // window's "focus" event is sent as the browser sends it on a return.
    await page.evaluate(() => window.dispatchEvent(new FocusEvent('focus')));
    await sheet.getByText('First Mix').waitFor();
    await page.locator('[data-playlist-row="pl-first"]').waitFor();
    assert.equal(requests('GET', '/api/music/playlists').length, 2, 'the tab and the sheet each asked once on the focus');
    await page.close();
  });

  test('signing out empties the Playlist tab and the save sheet; the community list forgets the likes', async () => {
    community.state.channels.splice(0, Infinity, { id: 'ch-liked', name: 'Liked Channel', description: '', accent: '#16a34a', ownerId: 'someone', tracks: [] });
    community.state.likes.set('ch-liked', new Set([uid]));
    const page = await signedInPage();
    await openPlaylistTab(page);
    await page.locator('[data-playlist-row="pl-first"] [data-playlist-head]').click();
    assert.equal(await page.locator('[data-playlist-row="pl-first"] [data-play-playlist]').count(), 1);
    await page.locator('[data-tab="channels"]').click();
    const like = page.locator('[data-channel-row="ch-liked"] [data-like]');
    await until(async () => (await like.getAttribute('data-liked')) === 'true', 'the liked channel');
    await page.locator('[data-tab="playlists"]').click();
    await activeCard(page).locator('[data-action="save"]').click();
    const sheet = page.locator('[data-save-sheet]');
    await sheet.getByText('First Mix').waitFor();

    community.clearLog();
    await page.getByTitle('Sign out').dispatchEvent('click');
    await page.locator('[data-account-login]').waitFor();
    await page.locator('[data-playlists-empty="signed-out"]').waitFor();
    assert.equal(await page.locator('[data-playlist-row]').count(), 0, 'no playlist and no play button left');
    assert.equal(await sheet.count(), 0, 'the open sheet closed');
    await activeCard(page).locator('[data-action="save"]').click();
    await sheet.getByText('No playlists yet. Create one in the music library.').waitFor();
    assert.equal(await sheet.getByText('First Mix').count(), 0);
    await page.screenshot({ path: path.join(screenshots, 'library-signed-out.png') });
    await sheet.locator('[aria-label="Close"]').click();

    await page.locator('[data-tab="channels"]').click();
    await until(() => requests('GET', '/api/music/public-channels').length > 0, 'the community list asked again');
    assert.deepEqual(requests('GET', '/api/music/public-channels').map((r) => r.query), [''], 'asked for nobody');
    await until(async () => (await like.getAttribute('data-liked')) === 'false', 'the like forgotten');
    assert.equal(await like.isDisabled(), true);
    await page.close();
  });

  test('every community list request of a signed-in page carries the user id, from the first one on', async () => {
    community.clearLog();
    const page = await signedInPage();
    await until(() => requests('GET', '/api/music/public-channels').length > 0, 'the community list request');
    for (let round = 1; round <= 3; round++) {
      await page.reload();
      await page.locator('[data-account-name]').waitFor({ timeout: 15_000 });
      await until(() => requests('GET', '/api/music/public-channels').length > round, `the community list request of reload ${round}`);
    }
    await page.close();
    const queries = requests('GET', '/api/music/public-channels').map((r) => r.query);
    assert.deepEqual(queries, queries.map(() => `userId=${uid}`));
    assert.deepEqual(errors, []);
  });
});
