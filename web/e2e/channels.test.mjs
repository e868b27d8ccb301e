// The Channel tab and the community actions in the shipped export, against
// the community service's loopback stand-in and a user signed in through the
// Firebase Auth emulator: the community list and stats fetched once, rows
// that switch the feed and list their tracks with play counts, user
// channels, All Channels, likes, publishing and reports.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { AI_ORIGIN, COMMUNITY_ORIGIN, audioCache, browserSuite, catalogFile, forward, routeOrigin, screenshots, serveExport, startAll, until } from './harness.mjs';
import { clearAccounts, emulatorIdToken, landingFragment, routeAuthToEmulator } from './auth-emulator.mjs';
import { startAiService } from '../../tests/fakes/ai-service.mjs';
import { isLocalAddress, startCommunityService } from '../../tests/fakes/community-service.mjs';
import { startContentHost } from '../../tests/fakes/content-host.mjs';

const claims = { sub: 'google-listener', email: 'listener@example.com', name: 'Listener' };
const LATE = '0a1b2c3d-0000-4000-8000-000000000001';
const PL_LOCAL = '0a1b2c3d-0000-4000-8000-00000000ab01';
const TRACKER = 'tracker.test';

let server;
let host;
let community;
let ai;
let context;
let page;
let uid;
const errors = [];
const trackerRequests = [];
const assetReads = [];

const track = (id, title, extra = {}) => ({
  id,
  title,
  artist: 'Loopback',
  audioUrl: `${host.baseUrl}/audio/three-minutes.wav`,
  durationSec: 125,
  source: 'jamendo',
  ...extra,
});

function builtinCatalog() {
  const tracks = Array.from({ length: 5 }, (_, i) => ({ ...track(`bm-${i}`, `Built ${i}`), coverUrl: null }));
  return catalogFile('background-music', tracks, 'Background Music');
}

async function routeContext(target) {
  await routeAuthToEmulator(target);
  await routeOrigin(target, COMMUNITY_ORIGIN, community.baseUrl, { timeout: 60_000, abortCode: 'connectionreset' });
  await target.route(`${AI_ORIGIN}/**`, async (route) => {
    const url = new URL(route.request().url());
    // An upload the service refuses: the one of a file named "refused.mp3".
    if (url.pathname.endsWith('/upload-local') && JSON.parse(route.request().postData() ?? '{}').filename === 'refused.mp3') {
      return route.fulfill({ status: 413, contentType: 'application/json', body: JSON.stringify({ detail: 'File too large' }) });
    }
    await forward(route, `${ai.baseUrl}${url.pathname}${url.search}`);
  });
  // The app's own files on disk, as the shell's asset protocol serves them.
  await target.route('http://asset.localhost/**', (route) => {
    const path = decodeURIComponent(new URL(route.request().url()).pathname.slice(1));
    assetReads.push(path);
    return route.fulfill({ contentType: 'audio/mpeg', body: Buffer.from(`bytes of ${path}`) });
  });
  await target.route('**/data/music/*.json', (route) => {
    const slug = path.basename(new URL(route.request().url()).pathname, '.json');
    return slug === 'background-music'
      ? route.fulfill({ contentType: 'application/json', body: JSON.stringify(builtinCatalog()) })
      : route.fulfill({ status: 404, body: '' });
  });
}

function watch(target) {
  target.on('pageerror', (error) => errors.push(error.message));
  target.on('request', (request) => {
    if (new URL(request.url()).hostname === TRACKER) trackerRequests.push(request.url());
  });
}

const suite = browserSuite(
  async () => ([server, host, community, ai] = await startAll([serveExport(), startContentHost(), startCommunityService(), startAiService()])),
  { prepare, timeout: 120_000 },
);

/** What the file sets up once its servers and its browser run. */
async function prepare() {
  await clearAccounts();
  context = await suite.browser.newContext({ viewport: { width: 1280, height: 800 } });
  await routeContext(context);
  await context.addInitScript(() => {
    window.__PAVIX_DESKTOP__ = true;
    window.__PAVIX_TEST_FEED__ = (api) => {
      window.__feed = api;
    };
  });
  page = await context.newPage();
  watch(page);
  ({ localId: uid } = await emulatorIdToken(claims));
  await page.goto(`${server.baseUrl}/desktop-auth#${landingFragment(claims)}`);
  await page.waitForURL((url) => url.pathname === '/');
  await page.locator('[data-account-name]').waitFor({ timeout: 15_000 });
  // The sidebar asks for the community list once signed in. On a slow machine that request can
  // still be on its way when the first test clears the log and reloads; it is awaited here.
  await until(() => requests('GET', '/api/music/public-channels').length > 0, 'the first community list request');
}

const requests = (method, pathname) => community.requests().filter((r) => r.method === method && r.path === pathname);
const row = (target, key) => target.locator(`[data-channel-row="${key}"]`);
const head = (target, key) => row(target, key).locator('[data-channel-head]').first();
const storedContext = (target) => target.evaluate(() => JSON.parse(localStorage.getItem('music_last_ctx') ?? 'null'));

/** Reloads the player on the Channel tab with a fresh log; resolves once the community list was asked for. */
async function reload(target = page) {
  community.clearLog();
  await target.reload();
  await target.locator('[data-tab="channels"]').click();
  await target.locator('[data-tab-view="channels"]').waitFor();
  await until(() => requests('GET', '/api/music/public-channels').length > 0, 'the community list request');
}

const lateNight = () => ({
  id: LATE,
  name: 'Late Night',
  description: '',
  accent: `url(http://${TRACKER}/pixel.png)`,
  ownerId: 'someone',
  tracks: [track('ln-1', 'Night One'), track('ln-2', 'Night Two')],
});

describe('Channel tab', () => {
  test('an empty community list: no stats request, no community group, no count on the built-in like', async () => {
    community.state.channels.splice(0);
    await reload();
    assert.deepEqual(requests('GET', '/api/music/public-channels').map((r) => r.query), [`userId=${uid}`], 'asked once, for the remembered user');
    // The built-in row's tracks load after the list answered: by then a stats request would have gone.
    await head(page, 'background-music').click();
    await row(page, 'background-music').locator('[data-play-all]').waitFor();
    assert.equal(requests('GET', '/api/music/channel-stats').length, 0);
    assert.equal(await page.getByText('Community Channels').count(), 0);
    assert.equal(await row(page, 'background-music').locator('[data-like-count]').count(), 0);
  });

  test('one community channel: stats once; rows switch the feed and list tracks with play counts; Play all stores the context', async () => {
    community.state.channels.splice(0, Infinity, lateNight());
    community.state.likes.set(LATE, new Set([uid, 'a', 'b', 'c', 'd']));
    community.state.plays.set('bm-0', 600).set('bm-3', 399).set('ln-1', 1000).set('ln-2', 1000);
    await reload();
    await until(() => requests('GET', '/api/music/channel-stats').length === 1, 'the stats request');
    const [list] = requests('GET', '/api/music/public-channels');
    const [stats] = requests('GET', '/api/music/channel-stats');
    const query = new URLSearchParams(stats.query);
    assert.equal(query.get('ids'), 'background-music,nhacviet-tiktok,rap-tiktok,nhac-soi-dong,nhac-en-chill');
    assert.equal(query.get('userId'), new URLSearchParams(list.query).get('userId'));
    assert.equal(query.get('userId'), uid);

    // The accent that is not a colour is drawn as the default; the tracker host is never asked.
    const badge = row(page, LATE).locator('[data-channel-badge]');
    assert.match(await badge.evaluate((el) => el.style.border), /rgba?\(79, 70, 229/);
    assert.equal(await row(page, LATE).locator('[data-channel-subtitle]').textContent(), '5 ♥');

    await head(page, 'background-music').click();
    await row(page, 'background-music').locator('[data-play-all]').waitFor();
    await head(page, LATE).click();
    await page.waitForFunction((key) => window.__feed.state().selectedChannelSlug === key, LATE);
    await row(page, LATE).locator('[data-play-all]').waitFor();
    assert.equal(await row(page, 'background-music').locator('[data-play-all]').count(), 0, 'one row open at most');
    const total = row(page, 'background-music').locator('[data-channel-total]');
    assert.equal(await total.textContent(), '999▶');
    assert.equal(await total.getAttribute('title'), 'Total plays');
    // The feed plays one of the two; the other row carries the title.
    await row(page, LATE).locator('[data-channel-track][data-current="true"]').waitFor();
    const plays = row(page, LATE).locator('[data-channel-track]:not([data-current]) [data-track-plays]');
    assert.equal(await plays.textContent(), '1.0k▶');
    assert.equal(await plays.getAttribute('title'), '1000 plays');
    assert.equal(await row(page, LATE).locator('[data-channel-track][data-current] [data-track-plays]').getAttribute('title'), null);

    // A second click collapses it and it stays selected.
    await head(page, LATE).click();
    await row(page, LATE).locator('[data-channel-body]').waitFor({ state: 'detached' });
    assert.equal(await row(page, LATE).getAttribute('data-selected'), 'true');

    await head(page, LATE).click();
    await row(page, LATE).locator('[data-play-all]').click();
    await until(async () => (await storedContext(page))?.id === LATE, 'the community play context');
    assert.equal((await storedContext(page)).name, 'Late Night');
    await page.locator('[data-tab="channels"]').click();
    await head(page, 'background-music').click();
    await row(page, 'background-music').locator('[data-play-all]').click();
    await until(async () => (await storedContext(page))?.id === 'custom', 'the built-in play context');
    assert.equal((await storedContext(page)).name, 'Playlist');

    await page.locator('button[title="Toggle language"]').click();
    await page.locator('[data-tab="channels"]').click();
    await head(page, LATE).click();
    assert.equal(await row(page, 'background-music').locator('[data-channel-total]').getAttribute('title'), 'Tổng lượt nghe');
    await page.locator('button[title="Toggle language"]').click();
    assert.deepEqual(trackerRequests, []);
  });

  test('likes show at once while the answer is held; a failure restores; signed out the buttons are disabled', async () => {
    community.state.likes.set(LATE, new Set([uid, 'a', 'b', 'c', 'd']));
    community.state.likes.delete('background-music');
    // Inconsistent stats: the built-in channel liked with no like counted.
    community.inject('GET', '/api/music/channel-stats', { body: { data: { 'background-music': { totalLikes: 0, hasLiked: true } } } });
    await reload();
    const like = (key) => row(page, key).locator('[data-like]');
    const shown = async (key) => [await like(key).getAttribute('data-liked'), (await like(key).textContent()).trim()];
    await until(async () => (await shown('background-music'))[0] === 'true', 'the stats answer');
    assert.deepEqual(await shown(LATE), ['true', '5']);

    let held = community.inject('POST', '/api/music/channel-like', { hold: true, pass: true });
    await like(LATE).click();
    assert.deepEqual(await shown(LATE), ['false', '4']);
    assert.equal(await like(LATE).isDisabled(), true, 'disabled while its request runs');
    await until(() => requests('POST', '/api/music/channel-like').length === 1, 'the like request');
    assert.deepEqual(JSON.parse(requests('POST', '/api/music/channel-like')[0].body), { channelId: LATE, action: 'unlike' });
    held.release();
    await until(async () => !(await like(LATE).isDisabled()), 'the answer');
    assert.deepEqual(await shown(LATE), ['false', '4']);

    await like('background-music').click();
    assert.deepEqual(await shown('background-music'), ['false', ''], 'liked with 0 flips to 0');
    await until(async () => !(await like('background-music').isDisabled()), 'the answer');

    held = community.inject('POST', '/api/music/channel-like', { hold: true, status: 500, body: { error: 'down' } });
    await like('background-music').click();
    assert.deepEqual(await shown('background-music'), ['true', '1']);
    await until(() => requests('POST', '/api/music/channel-like').length === 3, 'the third like request');
    assert.equal(JSON.parse(requests('POST', '/api/music/channel-like')[2].body).action, 'like');
    held.release();
    await until(async () => (await shown('background-music'))[0] === 'false', 'the restored state');
    assert.deepEqual(await shown('background-music'), ['false', '']);

    // Liked again; the next test's reload shows it liked.
    await like(LATE).click();
    await until(async () => !(await like(LATE).isDisabled()), 'the answer');

    const signedOut = await suite.newContext();
    try {
      await routeContext(signedOut);
      const other = await signedOut.newPage();
      watch(other);
      await other.goto(`${server.baseUrl}/`);
      await other.locator('[data-tab="channels"]').click();
      await row(other, LATE).waitFor();
      assert.deepEqual(await other.locator('[data-like]').evaluateAll((buttons) => buttons.map((b) => b.disabled)), [true, true]);
    } finally {
      await signedOut.close();
    }
  });

  test('create: labels from the name, newest first, kept over a reload (likes too); deleting selects nothing', async () => {
    for (const name of ['Lo   Fi  Mix', 'Second']) {
      await page.locator('[data-create-channel]').click();
      const dialog = page.locator('[data-create-channel-dialog]');
      assert.equal(await dialog.locator('[data-create-channel-submit]').isDisabled(), true);
      await dialog.locator('[data-channel-name-input]').fill(name);
      await dialog.locator('[data-channel-name-input]').press('Enter');
      await dialog.waitFor({ state: 'detached' });
    }
    const userRows = () => page.locator('[data-channel-row][data-kind="user"]');
    assert.deepEqual(await userRows().locator('[data-channel-name]').allTextContents(), ['Second', 'Lo   Fi  Mix']);
    assert.deepEqual(await userRows().locator('[data-channel-subtitle]').allTextContents(), ['second', 'lo-fi-mix']);
    assert.deepEqual(
      await page.locator('[data-channel-group]').allTextContents(),
      ['Hot Channels', 'Community Channels', 'New Channels'],
    );
    await page.screenshot({ path: path.join(screenshots, 'channels-three-groups.png') });

    await reload();
    assert.deepEqual(await userRows().locator('[data-channel-name]').allTextContents(), ['Second', 'Lo   Fi  Mix']);
    const like = row(page, LATE).locator('[data-like]');
    await until(async () => (await like.getAttribute('data-liked')) === 'true', 'the liked channel after a reload');
    assert.equal((await like.textContent()).trim(), '5');
    const selectedBefore = await page.evaluate(() => window.__feed.state().selectedChannelSlug);
    const second = await userRows().first().getAttribute('data-channel-row');
    await userRows().first().locator('[data-delete-channel]').click();
    await row(page, second).waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => window.__feed.state().selectedChannelSlug), selectedBefore);
    assert.equal(await page.locator('[data-channel-body]').count(), 0);
    assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('music_user_channels'))).length, 1);

    const first = await userRows().first().getAttribute('data-channel-row');
    await head(page, first).click();
    assert.equal(await row(page, first).locator('[data-user-channel-empty]').textContent(), 'No tracks yet. Add tracks from your playlists.');
    await page.locator('button[title="Toggle language"]').click();
    assert.equal(await row(page, first).locator('[data-user-channel-empty]').textContent(), 'Kênh chưa có bài hát. Thêm từ playlist của bạn.');
    await page.locator('button[title="Toggle language"]').click();
  });

  test('All Channels: 41 matches on three pages; typing goes to page 1; reopening keeps the page; a repeated key shows once', async () => {
    community.state.channels.splice(
      0,
      Infinity,
      { id: 'background-music', name: 'Match impostor', description: '', accent: '#db2777', ownerId: 'x', tracks: [] },
      ...Array.from({ length: 41 }, (_, i) => ({ id: `match-${i}`, name: `Match ${i}`, description: '', accent: '#16a34a', ownerId: 'x', tracks: [] })),
    );
    await reload();
    await page.locator('[data-view-all]').click();
    const dialog = page.locator('[data-all-channels]');
    const label = dialog.locator('[data-page-label]');
    await dialog.locator('[data-all-query]').fill('match');
    assert.equal(await label.textContent(), '1 / 3 (41)');
    await dialog.locator('[data-page-next]').click();
    await dialog.locator('[data-page-next]').click();
    assert.equal(await label.textContent(), '3 / 3 (41)');
    assert.equal(await dialog.locator('[data-all-entry]').count(), 1);
    assert.equal(await dialog.locator('[data-page-next]').isDisabled(), true);
    await page.screenshot({ path: path.join(screenshots, 'channels-all-page-3.png') });

    await dialog.locator('[data-all-query]').fill('matc');
    assert.equal(await label.textContent(), '1 / 3 (41)');
    await dialog.locator('[data-page-next]').click();
    await dialog.locator('[data-page-next]').click();
    await page.mouse.click(5, 5);
    await dialog.waitFor({ state: 'detached' });
    await page.locator('[data-view-all]').click();
    assert.equal(await dialog.locator('[data-all-query]').inputValue(), '', 'opened with an empty query');
    assert.match(await label.textContent(), /^3 \/ 3 \(43\)$/, 'the kept page of every channel');

    await dialog.locator('[data-all-query]').fill('background');
    assert.deepEqual(await dialog.locator('[data-all-entry]').evaluateAll((entries) => entries.map((e) => e.textContent)), ['Background Musicm/background-music']);
    await dialog.locator('[data-all-query]').fill('zzz');
    assert.equal(await dialog.locator('[data-all-empty]').textContent(), 'No results');
    await dialog.locator('[data-dialog-close]').click();
    await page.locator('button[title="Toggle language"]').click();
    await page.locator('[data-view-all]').click();
    await dialog.locator('[data-all-query]').fill('zzz');
    assert.equal(await dialog.locator('[data-all-empty]').textContent(), 'Không tìm thấy');
    await dialog.locator('[data-dialog-close]').click();
    await page.locator('button[title="Toggle language"]').click();
  });

  test('publish: the form, the request as entered, the channel listed and taken down; a failure shows in the Playlist tab', async () => {
    community.state.playlists.set(uid, [
      { id: 'pl-road', name: 'Road Mix', tracks: [track('r1', 'Road One')] },
      { id: 'pl-fail', name: 'Refused', tracks: [track('f1', 'Fail One')] },
    ]);
    await page.locator('[data-tab="playlists"]').click();
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('music-playlists-updated')));
    const toggle = (id) => page.locator(`[data-playlist-row="${id}"] [data-publish-toggle]`);
    await toggle('pl-road').waitFor();
    assert.equal(await toggle('pl-road').getAttribute('title'), 'Publish as channel');
    await toggle('pl-road').click();
    const dialog = page.locator('[data-publish-dialog]');
    assert.equal(await dialog.locator('[data-publish-name]').inputValue(), 'Road Mix');
    assert.equal(await dialog.locator('[data-publish-genre] option:checked').textContent(), 'Mixed / Tổng hợp');
    assert.equal(await dialog.locator('[data-publish-mood] option:checked').textContent(), 'Any');
    assert.equal(await dialog.locator('[data-swatch][aria-pressed="true"]').getAttribute('data-swatch'), '#4f46e5');
    await page.screenshot({ path: path.join(screenshots, 'channels-publish-dialog.png') });
    await dialog.locator('[data-publish-name]').fill('   ');
    assert.equal(await dialog.locator('[data-publish-submit]').isDisabled(), true);
    await dialog.locator('[data-publish-name]').fill(' Mix ');
    community.clearLog();
    await dialog.locator('[data-publish-submit]').click();
    await dialog.waitFor({ state: 'detached' });
    await until(async () => (await toggle('pl-road').getAttribute('data-published')) === 'true', 'the published toggle');
    const sent = community.requests().filter((r) => r.path.startsWith('/api/music/publish/') || r.path === '/api/music/public-channels');
    assert.deepEqual(sent.map((r) => `${r.method} ${r.path}`), ['POST /api/music/publish/pl-road', 'GET /api/music/public-channels']);
    assert.deepEqual(JSON.parse(sent[0].body), { action: 'publish', name: ' Mix ', accent: '#4f46e5', description: '', genre: 'mixed', mood: '', tags: '' });
    assert.equal(await toggle('pl-road').getAttribute('title'), 'Public — click to unpublish');
    await page.locator('button[title="Toggle language"]').click();
    assert.equal(await toggle('pl-road').getAttribute('title'), 'Đang công khai — bấm để gỡ xuống');
    await toggle('pl-fail').click();
    assert.equal(await dialog.locator('[data-publish-mood] option:checked').textContent(), 'Tuỳ chọn');
    await dialog.locator('[data-publish-cancel]').click();
    await page.locator('button[title="Toggle language"]').click();

    await page.locator('[data-tab="channels"]').click();
    assert.deepEqual(await page.locator('[data-channel-group]').allTextContents(), ['Hot Channels', 'Community Channels', 'New Channels']);
    assert.equal(await row(page, 'pl-road').locator('[data-channel-name]').textContent(), ' Mix ');

    await page.locator('[data-tab="playlists"]').click();
    await toggle('pl-road').click();
    await until(async () => (await toggle('pl-road').getAttribute('data-published')) === 'false', 'the unpublished toggle');
    await page.locator('[data-tab="channels"]').click();
    assert.equal(await row(page, 'pl-road').count(), 0);

    await page.locator('[data-tab="playlists"]').click();
    community.inject('POST', '/api/music/publish/pl-fail', { status: 500, body: { error: 'publish refused' } });
    await toggle('pl-fail').click();
    await dialog.locator('[data-publish-submit]').click();
    await page.locator('[data-playlist-error]').waitFor();
    assert.equal(await page.locator('[data-playlist-error]').textContent(), 'publish refused');
    assert.equal(await toggle('pl-fail').getAttribute('data-published'), 'false');
  });

  test('an emptied published playlist keeps its toggle and comes down; deleting a published playlist takes its channel down first', async () => {
    community.state.playlists.set(uid, [
      { id: 'pl-empty', name: 'To Empty', tracks: [track('e1', 'Empty One')] },
      { id: 'pl-gone', name: 'To Delete', tracks: [track('g1', 'Gone One')] },
    ]);
    community.state.channels.splice(0);
    await page.locator('[data-tab="playlists"]').click();
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('music-playlists-updated')));
    const playlistRow = (id) => page.locator(`[data-playlist-row="${id}"]`);
    const toggle = (id) => playlistRow(id).locator('[data-publish-toggle]');
    const publish = async (id) => {
      await toggle(id).click();
      await page.locator('[data-publish-dialog] [data-publish-submit]').click();
      await until(async () => (await toggle(id).getAttribute('data-published')) === 'true', `${id} published`);
    };
    const empty = async (id, trackId) => {
      await playlistRow(id).locator('[data-playlist-head]').click();
      const trackRow = playlistRow(id).locator(`[data-track-row="${trackId}"]`);
      await trackRow.hover();
      await trackRow.locator('[data-remove-track]').click();
      await playlistRow(id).locator('[data-delete-playlist]').waitFor();
      await playlistRow(id).locator('[data-playlist-head]').click();
    };
    await toggle('pl-empty').waitFor();
    await publish('pl-empty');
    await publish('pl-gone');
    assert.deepEqual(community.state.channels.map((c) => c.id).sort(), ['pl-empty', 'pl-gone']);

    await empty('pl-empty', 'e1');
    assert.equal(await toggle('pl-empty').getAttribute('data-published'), 'true', 'the toggle stays on an emptied published playlist');
    await toggle('pl-empty').click();
    await toggle('pl-empty').waitFor({ state: 'detached' });
    assert.deepEqual(community.state.channels.map((c) => c.id), ['pl-gone']);

    await empty('pl-gone', 'g1');
    community.clearLog();
    community.inject('POST', '/api/music/publish/pl-gone', { status: 500, body: { error: 'unpublish refused' } });
    await playlistRow('pl-gone').locator('[data-delete-playlist]').click();
    await page.locator('[data-delete-dialog] [data-delete-confirm]').click();
    await page.locator('[data-playlist-error]').waitFor();
    assert.equal(await page.locator('[data-playlist-error]').textContent(), 'unpublish refused');
    assert.equal(requests('DELETE', '/api/music/playlists/pl-gone').length, 0, 'not deleted while its channel stands');
    assert.equal(await playlistRow('pl-gone').count(), 1);

    community.clearLog();
    await playlistRow('pl-gone').locator('[data-delete-playlist]').click();
    await page.locator('[data-delete-dialog] [data-delete-confirm]').click();
    await playlistRow('pl-gone').waitFor({ state: 'detached' });
    const sent = community.requests().filter((r) => r.path.includes('pl-gone')).map((r) => `${r.method} ${r.path} ${r.body}`);
    assert.deepEqual(sent, ['POST /api/music/publish/pl-gone {"action":"unpublish"}', 'DELETE /api/music/playlists/pl-gone ']);
    assert.deepEqual(community.state.channels, []);
    await page.locator('[data-tab="channels"]').click();
    assert.equal(await row(page, 'pl-gone').count(), 0);
  });

  test('publishing uploads the own local copies, which another listener gets by their public address; a local track that cannot be uploaded is left out and named', async () => {
    const folder = `/home/listener/.local/share/com.pavix.player/playlists/${PL_LOCAL}`;
    const asset = (file) => `http://asset.localhost/${encodeURIComponent(file)}`;
    const local = (id, title, audioUrl) => ({ id, title, artist: '', audioUrl, durationSec: 0, source: 'local' });
    community.state.playlists.set(uid, [
      {
        id: PL_LOCAL,
        name: 'Local Mix',
        tracks: [
          track('web-1', 'Web One'),
          local('disk-1', 'Disk One', asset(`${folder}/disk one.mp3`)),
          local('local_cached', 'Cached One', 'local:local_cached'),
          local('disk-2', 'Refused One', asset(`${folder}/refused.mp3`)),
          local('stray', 'Stray File', asset('/home/listener/.ssh/id_rsa')),
          local('elsewhere', 'Other Profile', 'local:local_not_here'),
        ],
      },
    ]);
    community.state.channels.splice(0);
    assetReads.splice(0);
    // The browser upload of an earlier session left this file in the audio cache.
    await audioCache(page, [{ id: 'local_cached', text: 'cached bytes', type: 'audio/ogg', fileName: 'cached take.ogg' }]);
    await page.locator('[data-tab="playlists"]').click();
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('music-playlists-updated')));
    const toggle = page.locator(`[data-playlist-row="${PL_LOCAL}"] [data-publish-toggle]`);
    await toggle.click();
    const dialog = page.locator('[data-publish-dialog]');
    await dialog.locator('[data-publish-submit]').click();
    await dialog.locator('[data-publish-left-out]').waitFor();
    assert.deepEqual(await dialog.locator('[data-left-out-track]').allTextContents(), ['Refused One', 'Stray File', 'Other Profile']);
    assert.match(await dialog.locator('[data-publish-left-out]').textContent(), /These local tracks could not be uploaded and are not in the channel:/);
    await page.screenshot({ path: path.join(screenshots, 'channels-publish-left-out.png') });
    await dialog.locator('[data-publish-done]').click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await toggle.getAttribute('data-published'), 'true');

    assert.deepEqual(assetReads, [`${folder}/disk one.mp3`, `${folder}/refused.mp3`], 'no other file of the disk was read');
    const uploads = [...ai.state.uploads.values()];
    assert.deepEqual(
      uploads.map((u) => [u.request.filename, u.request.source_track_id, u.bytes.toString()]),
      [
        ['disk one.mp3', 'disk-1', `bytes of ${folder}/disk one.mp3`],
        ['cached take.ogg', 'local_cached', 'cached bytes'],
      ],
    );
    const stored = community.state.playlists.get(uid)[0].tracks;
    const publicUrls = uploads.map((u) => `${ai.baseUrl}/uploads/${[...ai.state.uploads.entries()].find(([, v]) => v === u)[0]}/${encodeURIComponent(u.request.filename)}`);
    assert.deepEqual(stored.map((t) => t.id), ['web-1', 'disk-1', 'local_cached', 'disk-2', 'stray', 'elsewhere'], 'the playlist keeps its order');
    assert.deepEqual([stored[1].audioUrl, stored[2].audioUrl], publicUrls);

    // Another listener reads the channel.
    const otherContext = await suite.newContext();
    try {
      await routeContext(otherContext);
      await otherContext.addInitScript(() => {
        window.__PAVIX_DESKTOP__ = true;
      });
      const other = await otherContext.newPage();
      watch(other);
      const otherClaims = { sub: 'google-other', email: 'other@example.com', name: 'Other' };
      await other.goto(`${server.baseUrl}/desktop-auth#${landingFragment(otherClaims)}`);
      await other.waitForURL((url) => url.pathname === '/');
      await other.locator('[data-account-name]').waitFor({ timeout: 15_000 });
      await other.locator('[data-tab="channels"]').click();
      await head(other, PL_LOCAL).click();
      await row(other, PL_LOCAL).locator('[data-channel-track]').first().waitFor();
      assert.deepEqual(
        await row(other, PL_LOCAL).locator('[data-channel-track]').evaluateAll((rows) => rows.map((r) => r.getAttribute('data-channel-track'))),
        ['web-1', 'disk-1', 'local_cached'],
      );
      const listed = await other.evaluate(async ([origin, id]) => (await (await fetch(`${origin}/api/music/channel-tracks/${id}`)).json()).tracks, [COMMUNITY_ORIGIN, PL_LOCAL]);
      assert.deepEqual(listed.map((t) => t.audioUrl).slice(1), publicUrls);
      assert.equal(listed.filter((t) => isLocalAddress(t.audioUrl)).length, 0);
      // The public address serves the uploaded bytes.
      assert.equal(await other.evaluate(async (url) => (await fetch(url)).text(), publicUrls[1].replace(ai.baseUrl, AI_ORIGIN)), 'cached bytes');
    } finally {
      await otherContext.close();
    }
  });

  test('report: a reason first, 500 characters at most; a refusal or a dropped connection shows an error and keeps the form; thanks only on success, closed after 2 s', async () => {
    community.state.channels.splice(0, Infinity, { ...lateNight(), accent: '#ea580c' });
    const reportPage = await context.newPage();
    watch(reportPage);
    try {
      await reportPage.clock.install();
      community.clearLog();
      await reportPage.goto(`${server.baseUrl}/`);
      await reportPage.locator('[data-tab="channels"]').click();
      await row(reportPage, LATE).locator('[data-report]').click();
      const dialog = reportPage.locator('[data-report-dialog]');
      const submit = dialog.locator('[data-report-submit]');
      const errorLine = dialog.locator('[data-report-error]');
      assert.equal(await submit.isDisabled(), true);
      await dialog.locator('[data-report-reason]').selectOption('spam');
      assert.equal(await submit.isDisabled(), false);
      await dialog.locator('[data-report-details]').fill('x'.repeat(600));
      assert.equal((await dialog.locator('[data-report-details]').inputValue()).length, 500);
      assert.equal(await errorLine.count(), 0);

      // A dropped connection, then a refusal: each shows the error line, never the thanks or the mark.
      const refusals = [{ drop: true }, { status: 500, body: { error: 'down' } }];
      for (const [index, answer] of refusals.entries()) {
        community.inject('POST', '/api/music/report-channel', answer);
        await submit.click();
        await until(() => requests('POST', '/api/music/report-channel').length === index + 1, `report ${index + 1}`);
        await errorLine.waitFor();
        assert.equal(await errorLine.textContent(), 'The report was not sent. Please try again.');
        assert.equal(await dialog.locator('[data-report-thanks]').count(), 0);
        assert.equal(await row(reportPage, LATE).locator('[data-report]').getAttribute('data-reported'), 'false');
        assert.equal(await dialog.locator('[data-report-reason]').inputValue(), 'spam');
        assert.equal((await dialog.locator('[data-report-details]').inputValue()).length, 500);
        assert.equal(await submit.isDisabled(), false, 'Submit can be pressed again');
      }
      await reportPage.screenshot({ path: path.join(screenshots, 'channels-report-refused.png') });

      // Time stands still from here, so the 2 s are counted on the fake clock alone.
      // A second ahead of the page's clock; a busy machine may take longer than
      // that between the read and the pause, so the read is taken again.
      for (let attempt = 1; ; attempt++) {
        try {
          await reportPage.clock.pauseAt((await reportPage.evaluate(() => Date.now())) + 1000);
          break;
        } catch (error) {
          if (attempt === 5 || !/to the past/.test(String(error))) throw error;
        }
      }
      await submit.click();
      await dialog.locator('[data-report-thanks]').waitFor();
      assert.match(await dialog.locator('[data-report-thanks]').textContent(), /Report submitted.*Thank you for your feedback\./);
      assert.equal(await row(reportPage, LATE).locator('[data-report]').getAttribute('data-reported'), 'true');
      const sent = JSON.parse(requests('POST', '/api/music/report-channel')[2].body);
      assert.deepEqual({ ...sent, details: sent.details.length }, { channelId: LATE, channelName: 'Late Night', reason: 'spam', details: 500 });
      assert.match(requests('POST', '/api/music/report-channel')[2].headers.authorization, /^Bearer eyJ/);
      assert.equal(community.state.reports.length, 1, 'the service took the accepted report alone');
      await reportPage.screenshot({ path: path.join(screenshots, 'channels-report-thanks.png') });
      await reportPage.clock.runFor(1_900);
      assert.equal(await dialog.count(), 1);
      await reportPage.clock.runFor(200);
      await dialog.waitFor({ state: 'detached' });
      assert.equal(await row(reportPage, LATE).locator('[data-report]').getAttribute('data-reported'), 'false');

      await reportPage.locator('button[title="Toggle language"]').click();
      await row(reportPage, LATE).locator('[data-report]').click();
      await dialog.locator('[data-report-reason]').selectOption('other');
      community.inject('POST', '/api/music/report-channel', { status: 500, body: { error: 'down' } });
      await dialog.locator('[data-report-submit]').click();
      await errorLine.waitFor();
      assert.equal(await errorLine.textContent(), 'Chưa gửi được báo cáo. Vui lòng thử lại.');
      await dialog.locator('[data-report-submit]').click();
      await dialog.locator('[data-report-thanks]').waitFor();
      assert.equal(await errorLine.count(), 0);
      assert.match(await dialog.locator('[data-report-thanks]').textContent(), /Đã gửi báo cáo.*Cảm ơn bạn đã phản hồi\./);
      await reportPage.locator('button[title="Toggle language"]').evaluate((button) => button.click());
    } finally {
      await reportPage.close();
    }
    assert.deepEqual(errors, []);
    assert.deepEqual(trackerRequests, []);
  });
});
