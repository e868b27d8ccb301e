// Benchmark of the Playlist tab in headless Chromium: one playlist of 2,000
// tracks; the time from the click that expands it to the next painted frame
// (and until every row is drawn),
// and from each keystroke in its search field to the next painted frame.
// The page is built with esbuild from web/e2e/pages/library-bench and
// served on loopback.
//   node bench/library_bench.mjs [--tracks 2000] [--runs 5]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..');
const webDir = path.join(root, 'web');
const require = createRequire(path.join(webDir, 'package.json'));
const { build } = require('esbuild');
const { launchBrowser, startServer } = await import(path.join(webDir, 'e2e', 'harness.mjs'));

const arg = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
};
const TRACKS = arg('--tracks', 2000);
const RUNS = arg('--runs', 5);

const pageDir = path.join(webDir, 'e2e', 'pages', 'library-bench');
const outDir = mkdtempSync(path.join(tmpdir(), 'pavix-library-bench-'));
await build({
  entryPoints: [path.join(pageDir, 'page.tsx')],
  bundle: true,
  minify: true,
  outfile: path.join(outDir, 'page.js'),
  jsx: 'automatic',
  define: { 'process.env': JSON.stringify({ NODE_ENV: 'production' }) },
  logLevel: 'warning',
});
const css = execFileSync(path.join(webDir, 'node_modules', '.bin', 'tailwindcss'), ['-i', 'app/globals.css'], {
  cwd: webDir,
  stdio: ['ignore', 'pipe', 'ignore'],
}).toString();
writeFileSync(
  path.join(outDir, 'index.html'),
  readFileSync(path.join(pageDir, 'index.html'), 'utf8').replace('<style id="app-css"></style>', () => `<style>${css}</style>`),
);

const server = await startServer({ root: outDir });
const { context } = await launchBrowser({ viewport: { width: 1280, height: 800 } });

const median = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
const fmt = (ms) => `${ms.toFixed(1)} ms`;

try {
  const expand = [];
  const all = [];
  const keys = [];
  for (let run = 0; run < RUNS; run++) {
    const page = await context.newPage();
    await page.goto(`${server.baseUrl}/index.html?tracks=${TRACKS}`);
    await page.locator('[data-playlist-head]').waitFor();
    // Time from the input event to the frame painted after it, measured in the page.
    const timeToPaint = (selector, action) =>
      page.evaluate(
        ([sel, act]) =>
          new Promise((resolve) => {
            const target = document.querySelector(sel);
            const start = performance.now();
            if (act.type === 'click') target.click();
            else {
              const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
              setter.call(target, target.value + act.key);
              target.dispatchEvent(new Event('input', { bubbles: true }));
            }
            requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start), 0));
          }),
        [selector, action],
      );
    expand.push(await timeToPaint('[data-playlist-head]', { type: 'click' }));
    // Then every row, drawn in steps after the first paint.
    const startAll = Date.now();
    await page.waitForFunction((n) => document.querySelectorAll('[data-track-row]').length === n, TRACKS, { timeout: 60_000 });
    all.push(Date.now() - startAll + expand.at(-1));
    for (const key of 'rain 1') keys.push(await timeToPaint('[data-track-query]', { type: 'key', key }));
    await page.close();
  }
  console.log(`playlist of ${TRACKS} tracks, ${RUNS} runs (headless Chromium, loopback)`);
  console.log(`expand to paint:     median ${fmt(median(expand))}, max ${fmt(Math.max(...expand))}`);
  console.log(`expand to all rows:  median ${fmt(median(all))} (drawn in steps after the first paint)`);
  console.log(`keystroke to paint:  median ${fmt(median(keys))}, max ${fmt(Math.max(...keys))} (${keys.length} keystrokes)`);
} finally {
  await context.close();
  await server.close();
}
