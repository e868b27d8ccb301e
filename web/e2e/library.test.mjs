// The library sidebar beside the desktop feed in headless Chromium, against
// the built export served by the shell's own server: its geometry on narrow
// and wide screens, the resize handle, the first tab and the accent rotation.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { browserSuite, catalogFile, launchBrowser, screenshots, seedStorage, serveExport, startAll, until } from './harness.mjs';
import { startContentHost } from '../../tests/fakes/content-host.mjs';
import { clearAccounts, landingFragment, routeAuthToEmulator } from './auth-emulator.mjs';

let host;
let server;
const suite = browserSuite(async () => ([host, server] = await startAll([startContentHost(), serveExport()])), { persistent: true });

function catalog(slug) {
  const tracks = Array.from({ length: 12 }, (_, i) => ({
    id: `${slug}-${i}`,
    title: `Song ${i}`,
    artist: 'Loopback',
    audioUrl: `${host.baseUrl}/audio/three-minutes.wav`,
    coverUrl: null,
    durationSec: 180,
    source: 'jamendo',
  }));
  return catalogFile(slug, tracks);
}

/** A fresh page on "/" with the given storage (written once, before the first load). */
async function openPlayer({ storage = {}, viewport = { width: 1280, height: 800 }, clock = false } = {}) {
  const page = await suite.context.newPage();
  await page.setViewportSize(viewport);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  if (clock) await page.clock.install();
  await page.route('**/data/music/*.json', (route) => {
    const slug = path.basename(new URL(route.request().url()).pathname, '.json');
    return route.fulfill({ contentType: 'application/json', body: JSON.stringify(catalog(slug)) });
  });
  await seedStorage(page, storage);
  await page.goto(`${server.baseUrl}/`);
  await page.locator('[data-library-sidebar]').waitFor({ state: 'attached', timeout: 30_000 });
  return { page, errors };
}

const panel = (page) => page.locator('[data-library-sidebar]');

/** The panel's box once its slide has settled. */
async function settledBox(page) {
  await page.waitForFunction(() => {
    const aside = document.querySelector('[data-library-sidebar]');
    return aside && aside.getAnimations().length === 0;
  });
  return panel(page).boundingBox();
}

describe('frame', () => {
  test('1023 px: a 300 px drawer at left 0, opened by the card menu and closed by the backdrop', async () => {
    const { page, errors } = await openPlayer({ viewport: { width: 1023, height: 800 } });
    let box = await settledBox(page);
    assert.equal(box.width, 300);
    assert.equal(box.x, -300, 'hidden to the left');
    assert.equal(await page.locator('[data-sidebar-backdrop]').count(), 0);
    assert.equal(await page.locator('[data-resize-handle]').count(), 0);

    await page.locator('[data-slide-index][data-active="true"] button[aria-label="Menu"]').click();
    await page.locator('[data-sidebar-backdrop]').waitFor();
    box = await settledBox(page);
    assert.deepEqual([box.x, box.width], [0, 300]);
    assert.equal(await page.locator('[data-sidebar-close]').count(), 1, 'the close button shows on narrow screens');
    await page.locator('[data-sidebar-backdrop]').click({ position: { x: 900, y: 400 } });
    await page.locator('[data-sidebar-backdrop]').waitFor({ state: 'detached' });
    box = await settledBox(page);
    assert.equal(box.x, -300);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('1024 px in the feed: pinned at left 0 under the header, no backdrop; the toggle slides it out', async () => {
    const { page } = await openPlayer({ viewport: { width: 1024, height: 800 } });
    const box = await settledBox(page);
    assert.deepEqual([box.x, box.y, box.width, box.height], [0, 72, 320, 800 - 72]);
    assert.equal(await page.locator('[data-sidebar-backdrop]').count(), 0);
    assert.equal(await page.locator('[data-sidebar-close]').count(), 0);
    assert.equal(await page.locator('[data-resize-handle]').count(), 1);

    await page.locator('[data-sidebar-toggle]').click();
    assert.equal((await settledBox(page)).x, -320);
    await page.locator('[data-sidebar-toggle]').click();
    assert.equal((await settledBox(page)).x, 0);
    await page.close();
  });

  test('the handle stops at 540 and at 260; a reload starts at 320 again', async () => {
    const { page } = await openPlayer();
    const handle = await page.locator('[data-resize-handle]').boundingBox();
    const y = handle.y + handle.height / 2;
    await page.mouse.move(handle.x + handle.width / 2, y);
    await page.mouse.down();
    await page.mouse.move(1200, y, { steps: 4 });
    assert.equal((await panel(page).boundingBox()).width, 540);
    await page.mouse.move(5, y, { steps: 4 });
    assert.equal((await panel(page).boundingBox()).width, 260);
    await page.mouse.up();
    // The drag has ended: moving the mouse changes nothing.
    await page.mouse.move(700, y);
    assert.equal((await panel(page).boundingBox()).width, 260);

    await page.reload();
    await page.locator('[data-library-sidebar]').waitFor();
    assert.equal((await panel(page).boundingBox()).width, 320);
    await page.close();
  });

  const contexts = [
    { name: 'playlist context', value: JSON.stringify({ type: 'playlist', id: 'p1', name: 'Mix', tracks: [] }), tab: 'playlists' },
    { name: 'channel context', value: JSON.stringify({ type: 'channel', slug: 'background-music' }), tab: 'channels' },
    { name: 'nothing stored', value: null, tab: 'channels' },
    { name: 'broken text', value: '{broken', tab: 'channels' },
  ];
  for (const { name, value, tab } of contexts) {
    test(`first tab: ${name} opens ${tab}`, async () => {
      const { page } = await openPlayer({ storage: value === null ? {} : { music_last_ctx: value } });
      await page.locator('[role="tab"][aria-selected="true"]').waitFor();
      assert.equal(await page.locator('[role="tab"][aria-selected="true"]').getAttribute('data-tab'), tab);
      await page.close();
    });
  }

  test('with no accent chosen the background moves on every minute, round in twelve; choosing Rose stops it', async () => {
    const { page } = await openPlayer({ clock: true });
    const accentOf = () => panel(page).getAttribute('data-accent-index');
    const background = () => panel(page).evaluate((el) => el.style.background);
    assert.equal(await accentOf(), '0');
    const seen = [await background()];
    for (let minute = 1; minute <= 12; minute++) {
      await page.clock.runFor(60_000);
      assert.equal(await accentOf(), String(minute % 12));
      seen.push(await background());
    }
    assert.equal(new Set(seen.slice(0, 12)).size, 12, 'twelve different backgrounds');
    assert.equal(seen[12], seen[0], 'back at the first after twelve');

    await page.clock.runFor(59_000);
    await page.locator('button[title="Choose accent color"]').click();
    await page.locator('[data-accent-picker] button[title="Rose"]').click();
    // The sidebar takes the chosen accent after the title bar's render.
    await until(async () => (await accentOf()) === '5', 'the sidebar to take Rose');
    await page.clock.runFor(1_000);
    await page.clock.runFor(180_000);
    assert.equal(await accentOf(), '5', 'the rotation stopped at once');
    await page.close();
  });

  test('screenshots of the sidebar by the feed in English and Vietnamese', async () => {
    for (const [language, tab, empty] of [['en', 'Channel', 'Not signed in'], ['vi', 'Kênh', 'Chưa đăng nhập']]) {
      const { page, errors } = await openPlayer({
        storage: { 'zelmor-music-language': language, music_last_ctx: JSON.stringify({ type: 'playlist', id: 'p', name: 'Mix', tracks: [] }) },
      });
      await page.locator('[data-playlists-empty="signed-out"]').waitFor();
      assert.equal(await page.locator('[data-tab="channels"]').textContent(), tab);
      assert.ok((await page.locator('[data-playlists-empty]').textContent()).includes(empty));
      await settledBox(page);
      await page.screenshot({ path: path.join(screenshots, `library-sidebar-${language}.png`) });
      assert.deepEqual(errors, []);
      await page.close();
    }
  });
});

describe('sign-in from the Playlist tab', () => {
  test('"Sign in" starts the desktop sign-in; once the emulator signs the user in, the signed-out view gives way', async () => {
    await clearAccounts();
    const { context: signInContext } = await launchBrowser();
    try {
      await routeAuthToEmulator(signInContext);
      const page = await signInContext.newPage();
      await page.addInitScript(() => {
        localStorage.setItem('music_last_ctx', JSON.stringify({ type: 'playlist', id: 'p', name: 'Mix', tracks: [] }));
        localStorage.setItem('zelmor-music-language', 'vi');
        window.__PAVIX_DESKTOP__ = true;
        window.__calls = [];
        window.__PAVIX_IPC__ = {
          invoke(cmd, args) {
            window.__calls.push([cmd, args]);
            return Promise.resolve(null);
          },
        };
      });
      await page.route('**/data/music/*.json', (route) => route.fulfill({ contentType: 'application/json', body: JSON.stringify(catalog('background-music')) }));
      await page.goto(`${server.baseUrl}/`);
      await page.locator('[data-playlists-empty="signed-out"]').waitFor();
      assert.equal(await page.locator('[data-sign-in]').textContent(), 'Đăng nhập');
      await page.locator('[data-sign-in]').click();
      await page.waitForFunction(() => window.__calls.some(([cmd]) => cmd === 'open_google_auth'));
      assert.equal(await page.locator('[data-playlist-error]').count(), 0, 'the sign-in shows nothing in the tab');

      // The shell's landing page completes the sign-in and returns to the player.
      await page.goto(`${server.baseUrl}/desktop-auth#${landingFragment({ sub: 'google-bao', email: 'bao@example.com', name: 'Bao' })}`);
      await page.waitForURL((url) => url.pathname === '/', { timeout: 15_000 });
      await page.locator('[data-account-name]').waitFor({ timeout: 15_000 });
      await page.locator('[data-library-sidebar]').waitFor();
      await page.waitForFunction(() => document.querySelector('[data-playlists-empty="signed-out"]') === null);
    } finally {
      await signInContext.close();
    }
  });
});

