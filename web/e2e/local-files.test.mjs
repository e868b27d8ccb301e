// Local files picked in a plain browser: the "Files" button opens the hidden
// file input, Save stores each file's bytes in the audio cache and adds a
// "local:" track to a cloud playlist, and the list plays from the cache. The
// user signs in through the landing page (Firebase Auth emulator); the
// community service's origin is routed to its loopback stand-in.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { COMMUNITY_ORIGIN, audioCache, browserSuite, routeOrigin, screenshots, serveExport, startAll } from './harness.mjs';
import { clearAccounts, emulatorIdToken, landingFragment, routeAuthToEmulator } from './auth-emulator.mjs';
import { startCommunityService } from '../../tests/fakes/community-service.mjs';

const claims = { sub: 'google-local', email: 'local@example.com', name: 'Local User' };

let server;
let community;
let flac;

const suite = browserSuite(async () => ([server, community] = await startAll([serveExport(), startCommunityService()])), { prepare });

/** What the file sets up once its servers and its browser run. */
async function prepare() {
  // Three seconds and a bit of sound: the probe rounds to whole seconds.
  flac = path.join(mkdtempSync(path.join(tmpdir(), 'pavix-local-')), 'x.flac');
  execFileSync('sox', ['-n', '-r', '44100', '-c', '1', flac, 'synth', '3.2', 'sine', '440']);
  await clearAccounts();
}

/** A fresh browser page (not the desktop shell) with the stand-ins routed in, counting change events and requests. */
async function newPage() {
  const context = await suite.browser.newContext({ viewport: { width: 1280, height: 800 } });
  await routeAuthToEmulator(context);
  await routeOrigin(context, COMMUNITY_ORIGIN, community.baseUrl);
  await context.route('**/data/music/*.json', (route) => route.fulfill({ status: 404, body: '' }));
  const page = await context.newPage();
  await page.addInitScript(() => {
    // The landing page takes tokens only in the desktop window; the player runs as in a browser.
    if (location.pathname.startsWith('/desktop-auth')) window.__PAVIX_DESKTOP__ = true;
    window.__updates = 0;
    window.addEventListener('music-playlists-updated', () => window.__updates++);
    window.__PAVIX_TEST_FEED__ = (api) => {
      window.__feed = api;
    };
  });
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  return { context, page, requests };
}

async function openPlaylistTab(page) {
  await page.locator('[data-library-sidebar][data-shown="true"]').waitFor();
  await page.locator('[data-tab="playlists"]').click();
}

/** Picks files through the sidebar's "Files" button and the browser's file chooser. */
async function pickThroughFiles(page, files) {
  const chooser = page.waitForEvent('filechooser');
  await page.locator('[data-pick-files]').click();
  const fileChooser = await chooser;
  assert.equal(fileChooser.isMultiple(), true);
  await fileChooser.setFiles(files);
}

test('signed in: x.flac goes into the cache and a new playlist as "local:" + id; the list plays from the cache; the same file again fires the chooser\'s change', async () => {
  const { context, page, requests } = await newPage();
  const { localId } = await emulatorIdToken(claims);
  community.state.playlists.set(localId, []);
  await page.goto(`${server.baseUrl}/desktop-auth#${landingFragment(claims)}`);
  await page.waitForURL((url) => url.pathname === '/');
  // A fresh load: the signed-in user comes back from the browser's storage.
  await page.goto(`${server.baseUrl}/`);
  assert.equal(await page.evaluate(() => window.__PAVIX_DESKTOP__), undefined);
  await openPlaylistTab(page);
  await page.locator('[data-playlists-empty="signed-in"]').waitFor();

  const input = page.locator('[data-upload-input]');
  assert.deepEqual(await input.evaluate((element) => [element.accept, element.multiple, element.hidden || getComputedStyle(element).display]), [
    'audio/*,.mp3,.m4a,.ogg,.flac,.wav',
    true,
    'none',
  ]);
  await pickThroughFiles(page, flac);
  await page.locator('[data-upload-panel]').waitFor();
  assert.equal((await page.locator('[data-upload-names]').textContent()).trim(), 'x');
  assert.equal(await input.inputValue(), '');
  await page.locator('[data-upload-save]').click();
  await page.locator('[data-upload-panel]').waitFor({ state: 'detached' });

  const [playlist] = community.state.playlists.get(localId);
  assert.match(playlist.name, /^My Playlist \S+/);
  assert.equal(playlist.tracks.length, 1);
  const [track] = playlist.tracks;
  assert.match(track.id, /^local_[0-9a-z]+_[0-9a-z]{1,5}$/);
  assert.deepEqual(track, { id: track.id, title: 'x', artist: '', audioUrl: `local:${track.id}`, durationSec: 3, source: 'local' });
  const blobs = await audioCache(page);
  assert.deepEqual(Object.keys(blobs), [track.id]);
  assert.ok(blobs[track.id] > 1000);
  // One change event, the new playlist's; the add was silent.
  assert.equal(await page.evaluate(() => window.__updates), 1);
  await page.locator(`[data-playlist-row="${playlist.id}"] [data-playlist-tracks]`).waitFor();
  await page.screenshot({ path: path.join(screenshots, 'local-files-browser-upload.png') });

  // Played from the cache: the engine's element takes an object URL and its time moves; nothing is fetched for it.
  const before = requests.length;
  await page.locator(`[data-playlist-row="${playlist.id}"] [data-play-playlist]`).click();
  await page.waitForFunction((id) => {
    const state = window.__feed?.state();
    return state && state.slideIds[state.activeIndex] === id && state.audioSrc?.startsWith('blob:') && state.audioTime > 0.3;
  }, track.id, { timeout: 15_000 });
  const fetched = requests.slice(before).filter((url) => !url.startsWith(COMMUNITY_ORIGIN) && !url.startsWith('blob:') && !url.startsWith('data:'));
  assert.deepEqual(fetched.filter((url) => !url.startsWith(server.baseUrl) || /\.(flac|mp3|wav)$/.test(url)), []);

  // The same file chosen again after the save fills the panel again.
  await pickThroughFiles(page, flac);
  await page.locator('[data-upload-panel]').waitFor();
  await page.locator('[data-upload-cancel]').click();
  await page.locator('[data-upload-panel]').waitFor({ state: 'detached' });
  await context.close();
});

test('signed out: Save fails with "Not authenticated" before anything is stored', async () => {
  const { context, page } = await newPage();
  community.clearLog();
  await page.goto(`${server.baseUrl}/`);
  await openPlaylistTab(page);
  await page.locator('[data-playlists-empty="signed-out"]').waitFor();
  await pickThroughFiles(page, flac);
  await page.locator('[data-upload-save]').click();
  await page.locator('[data-playlist-error]').waitFor();
  assert.equal((await page.locator('[data-playlist-error]').textContent()).trim(), 'Not authenticated');
  assert.equal(await page.locator('[data-upload-panel]').count(), 1, 'the files stay pending');
  assert.deepEqual(await audioCache(page), {});
  // Nothing was created or added (the Channel tab may read the public channels).
  assert.deepEqual(community.requests().filter((r) => r.method !== 'GET').map((r) => `${r.method} ${r.path}`), []);
  await page.screenshot({ path: path.join(screenshots, 'local-files-signed-out.png') });
  await context.close();
});

test('a refusal on the second file, then Save again: the rest goes into the playlist the first try made, no file stored or added twice', async () => {
  const { context, page } = await newPage();
  const other = { sub: 'google-retry', email: 'retry@example.com', name: 'Retry User' };
  const { localId } = await emulatorIdToken(other);
  community.state.playlists.set(localId, []);
  await page.goto(`${server.baseUrl}/desktop-auth#${landingFragment(other)}`);
  await page.waitForURL((url) => url.pathname === '/');
  // A fresh load as a plain browser page: the user comes back from the browser's storage.
  await page.goto(`${server.baseUrl}/`);
  await openPlaylistTab(page);
  await page.locator('[data-playlists-empty="signed-in"]').waitFor();
  const dir = mkdtempSync(path.join(tmpdir(), 'pavix-retry-'));
  const files = ['one', 'two', 'three'].map((name) => {
    const file = path.join(dir, `${name}.flac`);
    execFileSync('sox', ['-n', '-r', '8000', '-c', '1', file, 'synth', '1', 'sine', '330']);
    return file;
  });
  await pickThroughFiles(page, files);
  await page.locator('[data-upload-panel]').waitFor();
  await page.locator('[data-upload-name]').fill('Retry Mix');
  // The "Add to" choice is drawn in the dark scheme of the app, never as a light native box.
  assert.equal(await page.locator('[data-upload-target]').evaluate((select) => getComputedStyle(select).colorScheme), 'dark');
  // The second add is refused; the first went in.
  let adds = 0;
  await context.route(/\/api\/music\/playlists\/[^/]+\/tracks$/, async (route) => {
    adds++;
    if (adds === 2) return route.fulfill({ status: 500, contentType: 'application/json', body: JSON.stringify({ error: 'Playlist is full' }) });
    return route.fallback();
  });
  await page.locator('[data-upload-save]').click();
  await page.locator('[data-playlist-error]').waitFor();
  assert.equal((await page.locator('[data-playlist-error]').textContent()).trim(), 'Playlist is full');
  const made = community.state.playlists.get(localId);
  assert.deepEqual(made.map((p) => [p.name, p.tracks.map((t) => t.title)]), [['Retry Mix', ['one']]]);
  // The panel now names the playlist the first try made.
  assert.equal(await page.locator('[data-upload-target]').inputValue(), made[0].id);
  assert.equal(await page.locator('[data-upload-name]').count(), 0);
  const blobsAfterFailure = Object.keys(await audioCache(page));
  assert.equal(blobsAfterFailure.length, 2, 'one and two are stored; three not yet');

  await page.locator('[data-upload-save]').click();
  await page.locator('[data-upload-panel]').waitFor({ state: 'detached' });
  const after = community.state.playlists.get(localId);
  assert.equal(after.length, 1, 'no second playlist');
  assert.deepEqual(after[0].tracks.map((t) => t.title), ['one', 'two', 'three']);
  assert.equal(new Set(after[0].tracks.map((t) => t.id)).size, 3);
  const blobs = Object.keys(await audioCache(page));
  assert.equal(blobs.length, 3, 'each file stored once');
  assert.deepEqual(blobs.filter((key) => blobsAfterFailure.includes(key)).sort(), [...blobsAfterFailure].sort());
  assert.deepEqual(after[0].tracks.map((t) => t.audioUrl).sort(), blobs.map((key) => `local:${key}`).sort());
  assert.equal(adds, 4, 'one, two refused, two again, three');
  await context.close();
});
