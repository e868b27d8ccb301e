// Google sign-in in a real browser against the Firebase Auth emulator: the
// shipped export served with the shell's policy, the SDK's auth hosts routed
// to the emulator, the desktop flag set by an init script as the shell does.
// The landing page's views, the account area, persistence over a reload,
// sign-out, and that no console line carries a token.
import { test, after, beforeEach, describe } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { browserSuite, screenshots, serveExport, startAll, startServer } from './harness.mjs';
import { clearAccounts, landingFragment, listAccounts, routeAuthToEmulator } from './auth-emulator.mjs';

const DESKTOP_FLAG = 'window.__PAVIX_DESKTOP__ = true;';
const ACCESS_TOKEN = 'ya29.test-access-token';

let server;
let images;
let routed = [];
const consoleLines = [];
const suite = browserSuite(async () => ([server, images] = await startAll([serveExport(), startServer({})])));

after(async () => {
  // Tokens sent by the tests (the Google tokens and every ID token the emulator minted) never reach the console.
  for (const line of consoleLines) {
    assert.ok(!line.includes(ACCESS_TOKEN), `console line carries the access token: ${line}`);
    assert.ok(!/eyJ[\w-]{10,}\.[\w-]{10,}/.test(line), `console line carries a JWT: ${line}`);
    assert.ok(!line.includes('"sub"'), `console line carries the Google ID token: ${line}`);
  }
});

beforeEach(() => clearAccounts());

/**
 * A page in a fresh browser context (empty storage) whose auth requests go to
 * the emulator; `desktop` sets the shell's flag, `bridge` a stand-in IPC bridge.
 */
async function newPage({ desktop = true, bridge } = {}) {
  const context = await suite.newContext();
  routed = await routeAuthToEmulator(context);
  context.on('console', (message) => consoleLines.push(message.text()));
  const page = await context.newPage();
  if (desktop) await page.addInitScript(DESKTOP_FLAG);
  if (bridge) await page.addInitScript(bridge);
  return page;
}

const ana = { sub: 'google-ana', email: 'ana@example.com', name: 'Ana Lima' };
const message = (page) => page.locator('[data-auth-message]');

describe('landing page', () => {
  test('signs in a real emulator user, drops the tokens from the address and returns to the player', async () => {
    const page = await newPage();
    // When the success view and then the player first show. The times live in
    // session storage on the wall clock, so they survive the move to the player
    // whether the router swaps the page in place or loads it anew.
    await page.addInitScript(() => {
      const now = () => performance.timeOrigin + performance.now();
      const watch = () => {
        if (sessionStorage.getItem('success-at') === null && document.body?.innerText.includes('Đăng nhập thành công!')) {
          sessionStorage.setItem('success-at', String(now()));
        }
        if (sessionStorage.getItem('success-at') !== null && location.pathname === '/') sessionStorage.setItem('home-at', String(now()));
        else requestAnimationFrame(watch);
      };
      requestAnimationFrame(watch);
    });
    // Hold the emulator's answer until the loading view has been seen.
    let release;
    const held = new Promise((resolve) => (release = resolve));
    await page.route(/accounts:signInWithIdp/, async (route) => {
      await held;
      await route.fallback();
    });
    await page.goto(`${server.baseUrl}/desktop-auth#${landingFragment(ana, ACCESS_TOKEN)}`);
    await page.getByText('Tài khoản: ana@example.com').waitFor();
    assert.equal(await page.getByText('Đang đăng nhập...').count(), 1);
    assert.equal(await page.evaluate(() => location.href.includes('#')), false, 'tokens left the address before the sign-in');
    await page.screenshot({ path: path.join(screenshots, 'landing-loading.png') });
    release();

    await page.getByText('Đăng nhập thành công!').waitFor();
    assert.equal(await page.evaluate(() => location.pathname + location.hash), '/desktop-auth');
    assert.equal(await page.getByText('Đang chuyển hướng về Pavix Music...').count(), 1);
    await page.screenshot({ path: path.join(screenshots, 'landing-success.png') });
    await page.waitForURL((url) => url.pathname === '/');
    await page.waitForFunction(() => sessionStorage.getItem('home-at') !== null);
    const delay = await page.evaluate(() => Number(sessionStorage.getItem('home-at')) - Number(sessionStorage.getItem('success-at')));
    assert.ok(delay >= 780, `the player follows no sooner than 800 ms after the success view (${delay} ms)`);

    const name = page.locator('[data-account-name]');
    await name.waitFor();
    assert.equal(await name.textContent(), 'Ana Lima');
    assert.equal(await page.locator('[data-account-letter]').textContent(), 'A');
    await page.locator('header').screenshot({ path: path.join(screenshots, 'titlebar-signed-in.png') });
    const accounts = await listAccounts();
    assert.deepEqual(accounts.map((a) => a.email), ['ana@example.com']);

    await page.reload();
    await page.locator('[data-account-name]').waitFor();
    assert.equal(await page.locator('[data-account-name]').textContent(), 'Ana Lima');

    await page.getByTitle('Sign out').click();
    await page.getByRole('button', { name: 'Login' }).waitFor();
    await page.reload();
    await page.getByRole('button', { name: 'Login' }).waitFor();
    assert.equal(await page.locator('[data-account-name]').count(), 0);
  });

  test('a token the emulator refuses shows Firebase\'s message in the error view', async () => {
    const page = await newPage();
    const fragment = new URLSearchParams({ id_token: 'not-a-token', access_token: ACCESS_TOKEN, email: 'x@example.com' });
    await page.goto(`${server.baseUrl}/desktop-auth#${fragment}`);
    await page.getByText('Đăng nhập thất bại').waitFor();
    assert.match(await message(page).textContent(), /^Firebase: .*\(auth\/[a-z-]+\)/);
    assert.equal(await page.evaluate(() => location.hash), '');
    assert.deepEqual(await listAccounts(), []);
  });

  test('error and missing-token fragments show their texts; "Về trang chủ" goes to the player', async () => {
    const page = await newPage();
    const cases = [
      ['error=OAuth%20timeout%3A%20browser%20did%20not%20complete%20login%20within%20120%20seconds', 'OAuth timeout: browser did not complete login within 120 seconds'],
      ['error=100%25%20done', '100% done'],
      ['error=Token%20exchange%20error%3A%20x%20%E2%80%94%20', 'Token exchange error: x \u2014 '],
      ['error=%3Cimg%20src%3Dx%20onerror%3Dalert(1)%3E', '<img src=x onerror=alert(1)>'],
      [`id_token=abc&email=ana%40example.com`, 'Missing id_token or access_token in URL hash'],
    ];
    for (const [fragment, text] of cases) {
      await page.goto('about:blank');
      await page.goto(`${server.baseUrl}/desktop-auth#${fragment}`);
      await message(page).waitFor();
      assert.equal(await message(page).textContent(), text, fragment);
      assert.equal(await page.locator('img').count(), 0, 'fragment text is shown as text');
    }
    assert.equal(await page.evaluate(() => location.hash), '', 'a fragment with a token leaves the address even when the other is missing');
    await page.screenshot({ path: path.join(screenshots, 'landing-error.png') });
    await page.getByRole('button', { name: 'Về trang chủ' }).click();
    await page.waitForURL((url) => url.pathname === '/');
    await page.locator('header').waitFor();
    assert.equal(routed.length, 0, 'nothing reached Firebase');
  });

  test('without a fragment it goes straight to the player', async () => {
    const page = await newPage();
    await page.goto(`${server.baseUrl}/desktop-auth`);
    await page.waitForURL((url) => url.pathname === '/');
  });

  test('in a plain browser a link with valid tokens signs nobody in', async () => {
    const page = await newPage({ desktop: false });
    await page.goto(`${server.baseUrl}/desktop-auth#${landingFragment(ana, ACCESS_TOKEN)}`);
    await message(page).waitFor();
    assert.equal(await message(page).textContent(), 'This sign-in link only works inside the Pavix Music desktop app. No account was signed in.');
    assert.equal(await page.evaluate(() => location.hash), '');
    assert.equal(routed.filter((url) => url.includes('signInWithIdp')).length, 0);
    assert.deepEqual(await listAccounts(), []);
  });
});

describe('account area', () => {
  async function signInThroughLanding(page, claims) {
    await page.goto(`${server.baseUrl}/desktop-auth#${landingFragment(claims, ACCESS_TOKEN)}`);
    await page.waitForURL((url) => url.pathname === '/');
    await page.locator('[data-account-user]').waitFor();
  }

  test('a photo that fails gives the letter; no name and no photo give the e-mail\'s letter', async () => {
    const page = await newPage();
    await signInThroughLanding(page, { sub: 'g-photo', email: 'zoe@example.com', name: 'zoe', picture: `${images.baseUrl}/missing.png` });
    await page.locator('[data-account-letter]').waitFor();
    assert.equal(await page.locator('[data-account-letter]').textContent(), 'Z');
    assert.equal(await page.locator('[data-account-avatar]').count(), 0);
    await page.getByTitle('Sign out').click();
    await page.getByRole('button', { name: 'Login' }).waitFor();

    await signInThroughLanding(page, { sub: 'g-bare', email: 'quinn@example.com' });
    assert.equal(await page.locator('[data-account-letter]').textContent(), 'Q');
    assert.equal(await page.locator('[data-account-name]').textContent(), 'quinn@example.com');
  });

  // A stand-in bridge: `open_google_auth` answers, or rejects with `reject` after a short delay.
  const bridge = (reject) => `
    window.__PAVIX_IPC__ = {
      invoke(cmd) {
        if (cmd !== 'open_google_auth') return Promise.resolve(null);
        ${reject ? `return new Promise((_, no) => setTimeout(() => no(${JSON.stringify(reject)}), 200));` : 'return Promise.resolve(null);'}
      },
    };`;

  test('during a desktop sign-in the placeholder shows until zelmor-auth-error brings "Login" back', async () => {
    const page = await newPage({ bridge: bridge() });
    await page.goto(`${server.baseUrl}/`);
    await page.getByRole('button', { name: 'Login' }).click();
    await page.locator('[data-account-placeholder]').waitFor();
    assert.equal(await page.getByRole('button', { name: 'Login' }).count(), 0);
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('zelmor-auth-error', { detail: 'User cancelled' })));
    await page.getByRole('button', { name: 'Login' }).waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem('__zelmor_auth_error')), 'User cancelled');
  });

  test('a failed command shows its text on the alert\'s second line and "Login" at once', async () => {
    const page = await newPage({ bridge: bridge('Google OAuth not configured: set GOOGLE_OAUTH_CLIENT_ID') });
    const dialogs = [];
    page.on('dialog', (dialog) => {
      dialogs.push(dialog.message());
      void dialog.accept();
    });
    await page.goto(`${server.baseUrl}/`);
    await page.getByRole('button', { name: 'Login' }).click();
    await page.waitForFunction(() => document.querySelector('[data-account-placeholder]') === null);
    await page.getByRole('button', { name: 'Login' }).waitFor({ timeout: 30_000 });
    assert.equal(dialogs.length, 1);
    const lines = dialogs[0].split('\n');
    assert.equal(lines[0], 'Lỗi mở trình duyệt:');
    assert.equal(lines[1], 'Google OAuth not configured: set GOOGLE_OAUTH_CLIENT_ID');
    assert.match(lines[3], /shell:allow-open/);
  });

  test('Vietnamese texts of the login button and the sign-out tooltip', async () => {
    const page = await newPage();
    await page.addInitScript(() => localStorage.setItem('zelmor-music-language', 'vi'));
    await page.goto(`${server.baseUrl}/`);
    await page.getByRole('button', { name: 'Đăng nhập' }).waitFor();
    await signInThroughLanding(page, ana);
    assert.equal(await page.getByTitle('Đăng xuất').count(), 1);
  });
});
