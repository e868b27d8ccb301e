// Benchmark of the Playlist tab in headless Chromium: one playlist of 2,000
// tracks; the time from the click that expands it to the next painted frame
// (and until every row is drawn),
// and from each keystroke in its search field to the next painted frame.
// The page is built with esbuild from web/e2e/pages/library-bench and
// served on loopback.
//   node bench/library_bench.mjs [--tracks 2000] [--runs 5]
import { numberOption } from './cli.mjs';
import { fmt, median, openBenchPage, timeToPaint as paintTime } from './page_bench_common.mjs';

const TRACKS = numberOption('--tracks', 2000);
const RUNS = numberOption('--runs', 5);

const { server, context } = await openBenchPage('library-bench');

try {
  const expand = [];
  const all = [];
  const keys = [];
  for (let run = 0; run < RUNS; run++) {
    const page = await context.newPage();
    await page.goto(`${server.baseUrl}/index.html?tracks=${TRACKS}`);
    await page.locator('[data-playlist-head]').waitFor();
    const timeToPaint = (selector, action) => paintTime(page, selector, action);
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
