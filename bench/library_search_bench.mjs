// Benchmark of the library's Search tab in the shipped export, in headless
// Chromium, with a user signed in through the Firebase Auth emulator and the
// AI service's origin routed to its loopback stand-in (which answers at once):
//   - keystroke to the next painted frame in the search field, with 10 rows on
//     screen and with 200 (a stand-in that ignores the limit);
//   - Enter to the painted rows of an answer;
//   - linkTrack over 1 MB pastes, in node.
// Run under the emulator, from web/ (pavix-serve built, PAVIX_SERVE set):
//   npx firebase emulators:exec --only auth --project demo-pavix 'node ../bench/library_search_bench.mjs [--runs 5]'
import { createRequire } from 'node:module';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { numberOption } from './cli.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..');
const webDir = path.join(root, 'web');
const require = createRequire(path.join(webDir, 'package.json'));
const { build } = require('esbuild');
const { chromium } = require('playwright-core');
const { chromiumArgs, serveExport } = await import(path.join(webDir, 'e2e', 'harness.mjs'));
const { clearAccounts, landingFragment, routeAuthToEmulator } = await import(path.join(webDir, 'e2e', 'auth-emulator.mjs'));
const { startAiService } = await import(path.join(root, 'tests', 'fakes', 'ai-service.mjs'));

const RUNS = numberOption('--runs', 5);
const AI_ORIGIN = 'https://ai.pavix.app';

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const fmt = (ms) => `${ms.toFixed(1)} ms`;
const line = (label, list) => console.log(`${label.padEnd(36)} median ${fmt(median(list))}, max ${fmt(Math.max(...list))} (${list.length} samples)`);

// linkTrack, bundled for node.
const outDir = mkdtempSync(path.join(tmpdir(), 'pavix-search-bench-'));
await build({
  entryPoints: [path.join(webDir, 'library', 'links.ts')],
  bundle: true,
  format: 'esm',
  platform: 'node',
  outfile: path.join(outDir, 'links.mjs'),
  alias: { '@': webDir },
  logLevel: 'warning',
});
const { linkTrack } = await import(pathToFileURL(path.join(outDir, 'links.mjs')).href);
const MB = 1 << 20;
const fill = (unit) => unit.repeat(Math.ceil(MB / unit.length)).slice(0, MB);
const pastes = [
  ['1 MB of plain text, no link', fill('lorem ipsum dolor sit amet '), null],
  ['1 MB of near misses', fill('youtube.com/watch?v=short facebook.com/reel/x '), null],
  ['1 MB, a YouTube link at the end', fill('lorem ipsum ').slice(0, MB - 40) + 'https://youtu.be/dQw4w9WgXcQ', 'yt:dQw4w9WgXcQ'],
  ['1 MB, a reel id of 1 MB of digits', 'facebook.com/reel/' + '7'.repeat(MB - 18), 'fbreel:'],
];
console.log(`linkTrack over 1 MB pastes, ${RUNS} runs each (node ${process.version})`);
for (const [label, text, expected] of pastes) {
  const times = [];
  for (let run = 0; run < RUNS; run++) {
    // A fresh flat copy each run, as a paste arrives: no run reuses another's work.
    const paste = Buffer.from(text).toString();
    const start = performance.now();
    const track = linkTrack(paste);
    times.push(performance.now() - start);
    if ((track?.audioUrl ?? null) === null ? expected !== null : !track.audioUrl.startsWith(expected)) throw new Error(`unexpected track for ${label}`);
  }
  line(`  ${label}`, times);
}

const results = (count) =>
  Array.from({ length: count }, (_, i) => ({
    youtube_id: `v${String(i).padStart(10, '0')}`,
    title: `Result ${i} ${['lo-fi', 'chill', 'rain', 'night'][i % 4]} with a title long enough to take two lines`,
    artist: `Channel ${i % 37}`,
    duration_sec: 60 + (i % 300),
    thumbnail: `data:image/svg+xml,${encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="64" height="40"><rect width="64" height="40" fill="#4338ca"/></svg>')}`,
  }));

const [server, ai] = await Promise.all([serveExport(), startAiService({ state: { searchResults: results(200) } })]);
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: chromiumArgs });
try {
  await clearAccounts();
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await routeAuthToEmulator(context);
  await context.addInitScript(() => {
    window.__PAVIX_DESKTOP__ = true;
  });
  await context.route(`${AI_ORIGIN}/**`, async (route) => {
    const url = new URL(route.request().url());
    await route.fulfill({ response: await route.fetch({ url: `${ai.baseUrl}${url.pathname}${url.search}` }) });
  });
  const page = await context.newPage();
  await page.goto(`${server.baseUrl}/desktop-auth#${landingFragment({ sub: 'google-bench', email: 'bench@example.com', name: 'Bench' })}`);
  await page.waitForURL((url) => url.pathname === '/', { timeout: 15_000 });
  await page.locator('[data-account-name]').waitFor({ timeout: 15_000 });
  await page.locator('[data-tab="search"]').click();

  // Enter to the frame painted after the answer's rows, measured in the page.
  const enterToRows = (count) =>
    page.evaluate(
      (n) =>
        new Promise((resolve) => {
          const input = document.querySelector('[data-search-query]');
          const start = performance.now();
          const painted = () => requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start), 0));
          const observer = new MutationObserver(() => {
            if (document.querySelectorAll('[data-search-row]').length === n) {
              observer.disconnect();
              painted();
            }
          });
          observer.observe(document.body, { childList: true, subtree: true });
          input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
        }),
      count,
    );
  const keystroke = (key) =>
    page.evaluate(
      (k) =>
        new Promise((resolve) => {
          const input = document.querySelector('[data-search-query]');
          const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
          const start = performance.now();
          setter.call(input, input.value + k);
          input.dispatchEvent(new Event('input', { bubbles: true }));
          requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start), 0));
        }),
      key,
    );

  await page.locator('[data-search-query]').fill('lo-fi');
  const enter = [];
  const keys = { 10: [], 200: [] };
  for (let run = 0; run < RUNS; run++) {
    for (const count of [10, 200]) {
      ai.state.ignoreSearchLimit = count === 200;
      await page.locator('[data-search-query]').fill('lo-fi');
      const took = await enterToRows(count);
      if (count === 10) enter.push(took);
      for (const key of ' chill') keys[count].push(await keystroke(key));
    }
  }
  console.log(`Search tab, ${RUNS} runs (headless Chromium, shipped export, loopback stand-in answering at once)`);
  line('  Enter to painted rows (10 rows)', enter);
  line('  keystroke to paint, 10 rows', keys[10]);
  line('  keystroke to paint, 200 rows', keys[200]);
  await context.close();
} finally {
  await browser.close();
  server.close();
  await ai.close();
}
