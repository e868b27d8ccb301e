// The signed-in state's ID token in a real browser: a bundled page over the
// real auth service and provider, the SDK's auth hosts routed to the
// Firebase Auth emulator.
import { test, before, after, beforeEach, describe } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { build } from 'esbuild';
import { launchBrowser, repoRoot, startServer } from './harness.mjs';
import { clearAccounts, googleIdToken, routeAuthToEmulator } from './auth-emulator.mjs';

const pageDir = path.join(repoRoot, 'web', 'e2e', 'pages', 'services');

/** Bundles the test page with the given build-time settings. */
async function buildPage(env) {
  const outDir = mkdtempSync(path.join(tmpdir(), 'pavix-services-page-'));
  const define = { 'process.env.NODE_ENV': '"development"' };
  for (const [key, value] of Object.entries(env)) define[`process.env.${key}`] = JSON.stringify(value);
  await build({
    entryPoints: [path.join(pageDir, 'page.tsx')],
    bundle: true,
    outfile: path.join(outDir, 'page.js'),
    jsx: 'automatic',
    define: { ...define, 'process.env': '{}' },
    logLevel: 'warning',
  });
  copyFileSync(path.join(pageDir, 'index.html'), path.join(outDir, 'index.html'));
  return outDir;
}

let pageServer;
let context;

before(async () => {
  pageServer = await startServer({ root: await buildPage({}) });
  ({ context } = await launchBrowser());
  await routeAuthToEmulator(context);
});

after(async () => {
  await context?.close();
  await pageServer?.close();
});

beforeEach(() => clearAccounts());

async function openPage() {
  const page = await context.newPage();
  await page.goto(`${pageServer.baseUrl}/index.html`);
  await page.waitForSelector('body[data-ready="true"]');
  return page;
}

const claims = { sub: 'google-ana', email: 'ana@example.com', name: 'Ana' };

describe('getValidToken', () => {
  test('a fresh token while signed in; the refresh failure once the account is gone; nobody signed in', async () => {
    const page = await openPage();
    await page.evaluate((idToken) => window.__svc.signIn(idToken, 'x'), googleIdToken(claims));
    await page.waitForSelector('[data-user="ana@example.com"]');

    const before = await page.evaluate(() => window.__svc.currentToken());
    const fresh = await page.evaluate(() => window.__svc.settle(() => window.__svc.auth().getValidToken()));
    assert.equal(typeof fresh.value, 'string');
    const payload = JSON.parse(Buffer.from(fresh.value.split('.')[1], 'base64url').toString());
    assert.equal(payload.email, 'ana@example.com');
    assert.equal(payload.aud, 'demo-pavix');
    assert.equal(await page.evaluate(() => window.__svc.currentToken()), fresh.value, 'the refreshed token becomes the current one');
    assert.ok(before.length > 0);

    await clearAccounts();
    const gone = await page.evaluate(() => window.__svc.settle(() => window.__svc.auth().getValidToken()));
    assert.deepEqual(gone, { error: 'Failed to refresh authentication token' });

    await page.evaluate(() => window.__svc.signOut());
    const out = await page.evaluate(() => window.__svc.settle(() => window.__svc.auth().getValidToken()));
    assert.deepEqual(out, { error: 'User not authenticated' });
    await page.close();
  });
});
