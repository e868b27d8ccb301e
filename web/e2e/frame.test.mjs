// The app frame in a real browser, against the built export served by the
// shell's own server: title bar in both languages, the update button in a
// plain browser and with a stand-in bridge, window dragging, the accent
// picker, the support dialog, the crash overlay, the privacy and 404 pages.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { browserSuite, screenshots, seedStorage, serveExport } from './harness.mjs';

let server;
const suite = browserSuite(async () => [(server = await serveExport())], { persistent: true });

// A bridge stand-in that records every call; it answers `answers[cmd]` or
// rejects with the text `rejects[cmd]` once the test calls
// `window.__releaseRejects()`, so the state shown while a command is pending
// can be read however slow the machine is. `desktop` sets the desktop flag.
function bridgeScript({ desktop = false, answers = {}, rejects = {} } = {}) {
  return `
    window.__calls = [];
    const released = new Promise((resolve) => { window.__releaseRejects = resolve; });
    window.__PAVIX_IPC__ = {
      invoke(cmd, args) {
        window.__calls.push([cmd, args]);
        const rejects = ${JSON.stringify(rejects)};
        const answers = ${JSON.stringify(answers)};
        if (cmd in rejects) return released.then(() => Promise.reject(rejects[cmd]));
        return Promise.resolve(answers[cmd] ?? null);
      },
    };
    ${desktop ? 'window.__PAVIX_DESKTOP__ = true;' : ''}
  `;
}

/** A fresh page on "/" with empty storage and the given init script. */
async function openHome(initScript, storage = {}) {
  const page = await suite.context.newPage();
  await seedStorage(page, storage);
  if (initScript) await page.addInitScript(initScript);
  await page.goto(`${server.baseUrl}/`);
  await page.waitForSelector('header');
  return page;
}

const updateButton = (page) => page.locator('[data-update-button]');
const calls = (page) => page.evaluate(() => window.__calls);

test('title bar in English and Vietnamese; in a plain browser nothing is asked', async () => {
  const page = await openHome(bridgeScript());
  await updateButton(page).filter({ hasText: 'Up to date' }).waitFor({ timeout: 15_000 });
  assert.equal(await updateButton(page).getAttribute('title'), 'Already up to date');
  for (const text of ['Keep Pavix Music free', 'Support Us']) assert.equal(await page.getByText(text, { exact: true }).count(), 1);
  const toggle = page.getByTitle('Toggle language');
  assert.equal((await toggle.textContent()).trim(), 'EN');
  assert.equal(await page.getByTitle('Choose accent color').count(), 1);
  assert.equal(await page.evaluate(() => localStorage.getItem('zelmor-music-language')), 'en');
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), true);
  await page.screenshot({ path: path.join(screenshots, 'frame-en.png') });

  await toggle.click();
  assert.equal((await toggle.textContent()).trim(), 'VI');
  await updateButton(page).filter({ hasText: 'Mới nhất' }).waitFor();
  assert.equal(await updateButton(page).getAttribute('title'), 'Đang dùng bản mới nhất');
  await page.screenshot({ path: path.join(screenshots, 'frame-vi.png') });

  await page.reload();
  await page.waitForSelector('header');
  await page.getByTitle('Toggle language').filter({ hasText: 'VI' }).waitFor();
  assert.equal(await page.evaluate(() => localStorage.getItem('zelmor-music-language')), 'vi');
  assert.deepEqual(await calls(page), []);
  await page.close();
});

test('in the desktop shell the update button offers a version, shows a failed install and tries it again', async () => {
  const page = await openHome(
    bridgeScript({
      desktop: true,
      answers: { check_for_updates: { available: true, version: '1.2.0', currentVersion: '1.0.3', body: 'notes' } },
      rejects: { download_and_install_update: 'Install failed: signature mismatch' },
    }),
  );
  const errors = [];
  page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
  await updateButton(page).filter({ hasText: 'v1.2.0' }).waitFor();
  assert.equal(await updateButton(page).getAttribute('title'), 'Click to upgrade to v1.2.0');
  await updateButton(page).click();
  await updateButton(page).filter({ hasText: 'Updating...' }).waitFor();
  await page.evaluate(() => window.__releaseRejects());
  await updateButton(page).filter({ hasText: 'Update failed' }).waitFor();
  assert.equal(
    await updateButton(page).getAttribute('title'),
    'Install failed: signature mismatch\nClick to try v1.2.0 again',
  );
  await page.screenshot({ path: path.join(screenshots, 'frame-install-failed.png') });
  assert.ok(errors.some((text) => text.startsWith('Update install failed:') && text.includes('signature mismatch')), errors.join('\n'));
  await updateButton(page).click();
  await page.waitForFunction(() => window.__calls.filter(([cmd]) => cmd === 'download_and_install_update').length === 2);
  const commands = (await calls(page)).map(([cmd]) => cmd);
  assert.deepEqual(commands, ['check_for_updates', 'download_and_install_update', 'download_and_install_update']);
  await page.close();
});

test('pressing the bar drags the window; buttons and the secondary button do not; a double click toggles maximize', async () => {
  const page = await openHome(bridgeScript({ desktop: true, answers: { check_for_updates: { available: false } } }));
  await updateButton(page).filter({ hasText: 'Up to date' }).waitFor();
  const windowCalls = async () => (await calls(page)).filter(([cmd]) => cmd.startsWith('plugin:window|'));

  await page.getByText('Support Us', { exact: true }).dispatchEvent('mousedown', { button: 0 });
  await page.getByTitle('Toggle language').dispatchEvent('mousedown', { button: 0 });
  await page.locator('header').click({ button: 'right', position: { x: 200, y: 20 } });
  await page.locator('header').dispatchEvent('mousedown', { button: 0, detail: 1 });
  await page.waitForFunction(() => window.__calls.some(([cmd]) => cmd.startsWith('plugin:window|')));
  assert.deepEqual(await windowCalls(), [['plugin:window|start_dragging', { label: 'main' }]]);

  await page.locator('header').dblclick({ position: { x: 200, y: 20 } });
  await page.waitForFunction(() => window.__calls.some(([cmd]) => cmd === 'plugin:window|internal_toggle_maximize'));
  assert.deepEqual((await windowCalls()).slice(-1), [['plugin:window|internal_toggle_maximize', { label: 'main' }]]);
  await page.close();
});

test('accent picker selects, deselects back to automatic and closes on an outside mouse-down', async () => {
  const page = await openHome();
  const picker = page.locator('[data-accent-picker]');
  const open = () => page.getByTitle('Choose accent color').click();

  await open();
  await picker.getByText('Sidebar color').waitFor();
  assert.equal(await picker.locator('.grid button').count(), 12);
  assert.equal(await picker.locator('.grid button').first().getAttribute('title'), 'Indigo (auto)');
  await page.screenshot({ path: path.join(screenshots, 'frame-accent-picker.png') });
  await picker.getByTitle('Rose', { exact: true }).click();
  assert.equal(await picker.count(), 0);
  assert.equal(await page.evaluate(() => localStorage.getItem('zelmor-music-accent')), '5');

  await open();
  assert.equal(await picker.getByTitle('Rose', { exact: true }).getAttribute('aria-pressed'), 'true');
  await picker.getByText('↺ Auto-rotate').waitFor();
  await picker.getByTitle('Rose', { exact: true }).click();
  assert.equal(await picker.count(), 0);
  assert.equal(await page.evaluate(() => localStorage.getItem('zelmor-music-accent')), null);

  await open();
  assert.equal(await picker.locator('.grid button').first().getAttribute('title'), 'Indigo (auto)');
  assert.equal(await picker.getByText('↺ Auto-rotate').count(), 0);
  await page.mouse.move(640, 500);
  await page.mouse.down();
  await page.mouse.up();
  assert.equal(await picker.count(), 0);
  await page.close();
});

test('support dialog keeps its tab across closing and reopening', async () => {
  const page = await openHome();
  const dialog = page.getByRole('dialog');
  await page.getByText('Support Us', { exact: true }).click();
  await dialog.getByText('Support Pavix Music').waitFor();
  assert.equal(await dialog.locator('[data-tab-panel="vnd"]').count(), 1);
  await dialog.getByRole('button', { name: 'USDT', exact: true }).click();
  await dialog.locator('[data-tab-panel="usdt"]').waitFor();
  await page.screenshot({ path: path.join(screenshots, 'frame-support-usdt.png') });

  await page.mouse.click(5, 795); // the overlay does not close it
  assert.equal(await dialog.count(), 1);
  await dialog.getByText('Close', { exact: true }).click();
  assert.equal(await dialog.count(), 0);
  await page.getByText('Support Us', { exact: true }).click();
  await dialog.locator('[data-tab-panel="usdt"]').waitFor();
  assert.equal(await dialog.locator('[data-tab-panel="vnd"]').count(), 0);
  await page.close();
});

test('a rendering error in the player area shows the crash overlay', async () => {
  const page = await suite.context.newPage();
  await page.addInitScript(() => {
    window.__PAVIX_TEST_RENDER_FAULT__ = 'player exploded in test';
  });
  await page.goto(`${server.baseUrl}/`);
  const overlay = page.getByRole('alert').filter({ hasText: 'RUNTIME CRASH' });
  await overlay.waitFor();
  const text = await overlay.innerText();
  assert.match(text, /^🔴 RUNTIME CRASH \(DEBUG\)\n\nError: player exploded in test$/);
  const style = await overlay.evaluate((el) => {
    const s = getComputedStyle(el);
    return [s.position, s.zIndex, s.backgroundColor, s.color];
  });
  assert.deepEqual(style, ['fixed', '99999', 'rgb(0, 0, 0)', 'rgb(255, 68, 68)']);
  assert.equal(await page.locator('header').count(), 0);
  await page.screenshot({ path: path.join(screenshots, 'frame-crash.png') });
  await page.close();
});

test('privacy page: two columns from 1024 px, one below, and every section can be scrolled into view', async () => {
  const page = await suite.context.newPage();
  const boxes = async () => {
    const vi = await page.getByText('Tiếng Việt', { exact: true }).boundingBox();
    const en = await page.getByText('English', { exact: true }).boundingBox();
    return { vi, en };
  };
  await page.setViewportSize({ width: 1024, height: 768 });
  await page.goto(`${server.baseUrl}/privacy`);
  assert.equal(await page.title(), 'Privacy Policy | Pavix Music');
  let { vi, en } = await boxes();
  assert.equal(Math.round(vi.y), Math.round(en.y));
  assert.ok(en.x > vi.x + 300);
  for (const heading of ['7. Liên hệ', '7. Contact']) assert.equal(await page.getByText(heading, { exact: true }).count(), 1);
  assert.equal(await page.locator('article').count(), 14);
  await page.screenshot({ path: path.join(screenshots, 'privacy-1024.png') });

  await page.setViewportSize({ width: 1023, height: 768 });
  ({ vi, en } = await boxes());
  assert.equal(Math.round(vi.x), Math.round(en.x));
  assert.ok(en.y > vi.y + 500);

  const last = page.getByText('7. Contact', { exact: true });
  await last.scrollIntoViewIfNeeded();
  const box = await last.boundingBox();
  assert.ok(box.y >= 0 && box.y + box.height <= 768, `7. Contact at ${box.y}`);
  assert.equal(await page.evaluate(() => document.scrollingElement.scrollTop), 0);
  await page.close();
});

test('404 page shows its message and titles', async () => {
  const page = await suite.context.newPage();
  const response = await page.goto(`${server.baseUrl}/404.html`);
  // The served document's own title; once hydrated, React may put the root
  // layout's title first, so the live document.title is not read here.
  const served = [...(await response.text()).matchAll(/<title>([^<]*)<\/title>/g)].map((m) => m[1]);
  assert.deepEqual(served, ['404: This page could not be found.', 'Zelmor Music — Free Unlimited Music Player, No Ads']);
  assert.match(await response.text(), /<meta name="robots" content="noindex"\/>/);
  assert.equal((await page.locator('h1').textContent()).trim(), '404');
  assert.equal((await page.locator('h2').textContent()).trim(), 'This page could not be found.');
  await page.close();
});
