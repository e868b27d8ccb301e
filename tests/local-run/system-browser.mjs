// The "system browser" of the local-run checks: the scratch desktop's
// handler of http addresses. It opens the address that the app's sign-in
// hands to the desktop in headless Chromium, saves a screenshot of the
// stand-in Google's page, presses its one "Continue as" button and saves a
// screenshot of the page the app's loopback listener answers.
//
//   node tests/local-run/system-browser.mjs URL   (PAVIX_CHECK_SHOTS: the screenshot folder)
import { appendFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const { chromium } = createRequire(path.join(root, 'web', 'package.json'))('playwright-core');
const url = process.argv[2];
const shots = process.env.PAVIX_CHECK_SHOTS ?? '/tmp';
const note = (line) => appendFileSync(path.join(shots, 'system-browser.log'), `${line}\n`);

note(`opened ${url}`);
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic'],
});
try {
  const page = await browser.newPage({ viewport: { width: 900, height: 640 } });
  await page.goto(url);
  const button = page.locator('#continue');
  await button.waitFor({ timeout: 15_000 });
  note(`button: ${(await button.textContent()).replace(/\s+/g, ' ').trim()}`);
  await page.screenshot({ path: path.join(shots, 'signin-google-page.png') });
  await Promise.all([page.waitForURL(/^http:\/\/127\.0\.0\.1:\d+\/\?code=/, { timeout: 15_000 }), button.click()]);
  await page.waitForLoadState('load');
  note(`landed ${page.url().replace(/code=[^&]+/, 'code=…')}: ${(await page.textContent('body')).replace(/\s+/g, ' ').trim().slice(0, 200)}`);
  await page.screenshot({ path: path.join(shots, 'signin-browser-done.png') });
} catch (error) {
  note(`failed: ${error.message}`);
  process.exitCode = 1;
} finally {
  await browser.close();
}
