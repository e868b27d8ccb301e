// The Playlist tab's editing in the shipped export, against the community
// service's loopback stand-in and a user signed in through the Firebase Auth
// emulator: create, remove, delete, rename, add to another playlist and the
// per-playlist search. One page, signed in once; each test seeds the user's
// playlists and has the tab reload them.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { COMMUNITY_ORIGIN, browserSuite, routeOrigin, screenshots, serveExport, startAll, until } from './harness.mjs';
import { clearAccounts, emulatorIdToken, landingFragment, routeAuthToEmulator } from './auth-emulator.mjs';
import { startCommunityService } from '../../tests/fakes/community-service.mjs';
import { startContentHost } from '../../tests/fakes/content-host.mjs';

const claims = { sub: 'google-editor', email: 'editor@example.com', name: 'Editor' };

let server;
let host;
let community;
let page;
let uid;
const errors = [];

const track = (id, title, artist = 'Loopback') => ({
  id,
  title,
  artist,
  audioUrl: `${host.baseUrl}/audio/three-minutes.wav`,
  durationSec: 65,
  source: 'jamendo',
});

const suite = browserSuite(async () => ([server, host, community] = await startAll([serveExport(), startContentHost(), startCommunityService()])), {
  prepare,
  timeout: 120_000,
});

/** What the file sets up once its servers and its browser run. */
async function prepare() {
  await clearAccounts();
  const context = await suite.browser.newContext({ viewport: { width: 1280, height: 800 } });
  await routeAuthToEmulator(context);
  await routeOrigin(context, COMMUNITY_ORIGIN, community.baseUrl);
  // No built-in catalog: the feed stays quiet while the tab is edited.
  await context.route('**/data/music/*.json', (route) => route.fulfill({ status: 404, body: '' }));
  page = await context.newPage();
  await page.addInitScript(() => {
    window.__PAVIX_DESKTOP__ = true;
  });
  page.on('pageerror', (error) => errors.push(error.message));
  ({ localId: uid } = await emulatorIdToken(claims));
  await page.goto(`${server.baseUrl}/desktop-auth#${landingFragment(claims)}`);
  await page.waitForURL((url) => url.pathname === '/');
  await page.locator('[data-account-name]').waitFor({ timeout: 15_000 });
}

const stored = () => community.state.playlists.get(uid);
const requests = (method, pathname) => community.requests().filter((r) => r.method === method && (pathname instanceof RegExp ? pathname.test(r.path) : r.path === pathname));
const row = (id) => page.locator(`[data-playlist-row="${id}"]`);
const names = () => page.locator('[data-playlist-name]').allTextContents();

/** Seeds the user's playlists and has the open Playlist tab reload them. */
async function openTab(playlists) {
  community.state.playlists.set(uid, structuredClone(playlists));
  const tab = page.locator('[data-tab="playlists"]');
  if ((await tab.getAttribute('aria-selected')) !== 'true') await tab.click();
  await page.evaluate(() => window.dispatchEvent(new CustomEvent('music-playlists-updated')));
  await until(async () => JSON.stringify(await page.locator('[data-playlist-row]').evaluateAll((rows) => rows.map((r) => r.getAttribute('data-playlist-row')))) === JSON.stringify(playlists.map((p) => p.id)), 'the seeded playlists');
  community.clearLog();
}

async function expand(id) {
  await row(id).locator('[data-playlist-head]').click();
  await row(id).locator('[data-playlist-tracks]').waitFor();
}

describe('Playlist tab against the community stand-in', () => {
  test('create: the trimmed name is sent; the new playlist is listed and open', async () => {
    await openTab([{ id: 'pl-old', name: 'Old', tracks: [track('o1', 'One')] }]);
    await page.locator('[data-create-open]').click();
    await page.locator('[data-create-name]').fill('  Road Trip  ');
    await page.locator('[data-create-name]').press('Enter');
    await page.locator('[data-create-form]').waitFor({ state: 'detached' });
    assert.deepEqual(requests('POST', '/api/music/playlists').map((r) => JSON.parse(r.body)), [{ name: 'Road Trip' }]);
    const created = stored().find((p) => p.name === 'Road Trip');
    assert.ok((await names()).includes('Road Trip'));
    await row(created.id).locator('[data-playlist-tracks]').waitFor();
    assert.equal(await row(created.id).locator('[data-playlist-tracks]').textContent(), 'Empty playlist');
  });

  test('remove tracks until empty, then delete: a refused delete keeps it and shows the text; deleting the open one closes it', async () => {
    await openTab([
      { id: 'pl-a', name: 'Alpha', tracks: [track('a1', 'First'), track('a2', 'Second')] },
      { id: 'pl-b', name: 'Beta', tracks: [track('b1', 'Other')] },
    ]);
    await expand('pl-a');
    assert.equal(await row('pl-a').locator('[data-delete-playlist]').count(), 0, 'no delete button with tracks');
    for (const id of ['a1', 'a2']) {
      const trackRow = row('pl-a').locator(`[data-track-row="${id}"]`);
      await trackRow.hover();
      await trackRow.locator('[data-remove-track]').click();
      await trackRow.waitFor({ state: 'detached' });
    }
    assert.deepEqual(requests('DELETE', /^\/api\/music\/playlists\/pl-a\/tracks\//).map((r) => r.path), [
      '/api/music/playlists/pl-a/tracks/a1',
      '/api/music/playlists/pl-a/tracks/a2',
    ]);
    assert.deepEqual(stored().find((p) => p.id === 'pl-a').tracks, []);

    await row('pl-a').locator('[data-delete-playlist]').click();
    const dialog = page.locator('[data-delete-dialog]');
    assert.match(await dialog.textContent(), /Delete playlist\?/);
    assert.equal(await dialog.locator('[data-delete-name]').textContent(), '“Alpha”');
    await page.screenshot({ path: path.join(screenshots, 'playlists-delete-dialog.png') });

    community.inject('DELETE', '/api/music/playlists/pl-a', { status: 500, body: { error: 'boom' } });
    await dialog.locator('[data-delete-confirm]').click();
    await page.locator('[data-playlist-error]').waitFor();
    assert.equal(await page.locator('[data-playlist-error]').textContent(), 'boom');
    assert.equal(await row('pl-a').count(), 1, 'still listed');

    await row('pl-a').locator('[data-delete-playlist]').click();
    await dialog.locator('[data-delete-confirm]').click();
    await row('pl-a').waitFor({ state: 'detached' });
    assert.equal(await page.locator('[data-playlist-error]').count(), 0, 'the next delete cleared the box');
    assert.deepEqual(stored().map((p) => p.id), ['pl-b']);
    assert.equal(await page.locator('[data-playlist-tracks]').count(), 0, 'nothing stays open');
  });

  test('rename: the menu keeps inside the window; spaces only send nothing; "  New  " is sent and shown as "New"', async () => {
    await openTab([{ id: 'pl-r', name: 'Renames', tracks: [track('r1', 'Old Title'), track('r2', 'Keep')] }]);
    await expand('pl-r');
    const { width, height } = page.viewportSize();
    const first = row('pl-r').locator('[data-track-row="r1"]');
    // The row sits far from the corner: the menu opens at the window's corner limit.
    await first.evaluate((el, [x, y]) => el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 2 })), [width - 5, height - 5]);
    const menu = page.locator('[data-track-menu]');
    const box = await menu.boundingBox();
    assert.deepEqual([box.x, box.y], [width - 200, height - 100]);

    await menu.locator('[data-menu-rename]').click();
    const field = first.locator('input');
    assert.equal(await field.inputValue(), 'Old Title');
    await field.fill('   ');
    await field.press('Enter');
    await field.waitFor({ state: 'detached' });
    assert.equal(requests('PATCH', /\/tracks\//).length, 0);

    await first.click({ button: 'right' });
    await menu.locator('[data-menu-rename]').click();
    await first.locator('input').fill('  New  ');
    await first.locator('input').press('Enter');
    await until(async () => (await first.textContent()).includes('New') && !(await first.textContent()).includes('Old Title'), 'the new title');
    assert.deepEqual(requests('PATCH', '/api/music/playlists/pl-r/tracks/r1').map((r) => JSON.parse(r.body)), [{ title: 'New' }]);
    assert.equal(stored()[0].tracks[0].title, 'New');
  });

  test('add to another playlist: the holder is checked, outside clicks keep the dialog, adding sends and never duplicates', async () => {
    await openTab([
      { id: 'pl-src', name: 'Source', tracks: [track('s1', 'Shared Song'), track('s2', 'Solo')] },
      { id: 'pl-dst', name: 'Destination', tracks: [track('s1', 'Shared Song')] },
      { id: 'pl-none', name: 'Elsewhere', tracks: [] },
    ]);
    await expand('pl-src');
    await row('pl-src').locator('[data-track-row="s1"]').click({ button: 'right' });
    await page.locator('[data-menu-add]').click();
    const dialog = page.locator('[data-add-dialog]');
    await dialog.waitFor();
    assert.equal(await dialog.locator('[data-add-target="pl-dst"] [data-add-check]').count(), 1);
    assert.equal(await dialog.locator('[data-add-target="pl-none"] [data-add-check]').count(), 0);
    await page.screenshot({ path: path.join(screenshots, 'playlists-add-dialog.png') });
    await page.mouse.click(8, 790);
    assert.equal(await dialog.count(), 1, 'a click outside keeps it open');

    await dialog.locator('[data-add-target="pl-dst"]').click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal(requests('POST', '/api/music/playlists/pl-dst/tracks').length, 1);
    await expand('pl-dst');
    assert.equal(await row('pl-dst').locator('[data-track-row="s1"]').count(), 1, 'no duplicate drawn');
    assert.equal(await row('pl-dst').locator('[data-playlist-count]').textContent(), '1 tracks');
  });

  test('a query filters only its playlist; the third drawn row plays the whole playlist from its place', async () => {
    const tracks = [
      track('q1', 'Rain One'),
      track('q2', 'Sun'),
      track('q3', 'Rain Two'),
      track('q4', 'Cloud', 'Rain Band'),
      track('q5', 'Rain Five'),
    ];
    await openTab([
      { id: 'pl-q', name: 'Weather', tracks },
      { id: 'pl-o', name: 'Other', tracks: [track('o1', 'Rain Elsewhere'), track('o2', 'Dry')] },
    ]);
    await row('pl-q').locator('[data-track-query]').fill('RAIN');
    await expand('pl-q');
    await expand('pl-o');
    assert.equal(await row('pl-o').locator('[data-track-row]').count(), 2, 'the other playlist is not filtered');
    await expand('pl-q');
    const drawn = () => row('pl-q').locator('[data-track-row]').evaluateAll((rows) => rows.map((r) => r.getAttribute('data-track-row')));
    assert.deepEqual(await drawn(), ['q1', 'q3', 'q4', 'q5']);
    await row('pl-q').locator('[data-track-row]').nth(2).click();
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('music_last_ctx') ?? '{}').type === 'playlist');
    const context = await page.evaluate(() => JSON.parse(localStorage.getItem('music_last_ctx')));
    assert.equal(context.id, 'pl-q');
    assert.equal(context.name, 'Weather');
    assert.equal(context.tracks.length, 5, 'the whole playlist, not the drawn rows');
    assert.equal(context.tracks[0].id, 'q4', 'starting at the clicked track');
    assert.deepEqual(errors, []);
  });
});
