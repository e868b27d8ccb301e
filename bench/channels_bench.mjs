// Benchmark of the Channel tab in headless Chromium with 1,000 community
// channels: the time from the click that opens the tab to the first frame
// with its rows painted (and until every row is drawn); from each keystroke in the All Channels search field to
// the next painted frame; and from the click that expands a channel of 500
// tracks to the frame with its first rows (and until every row is drawn).
// The page is built with esbuild from web/e2e/pages/channels-bench and
// served on loopback.
//   node bench/channels_bench.mjs [--channels 1000] [--tracks 500] [--runs 5]
import { numberOption } from './cli.mjs';
import { fmt, median, openBenchPage, timeToPaint as paintTime } from './page_bench_common.mjs';

const CHANNELS = numberOption('--channels', 1000);
const TRACKS = numberOption('--tracks', 500);
const RUNS = numberOption('--runs', 5);

const { server, context } = await openBenchPage('channels-bench');

try {
  const open = [];
  const openAll = [];
  const keys = [];
  const expand = [];
  const all = [];
  for (let run = 0; run < RUNS; run++) {
    const page = await context.newPage();
    await page.goto(`${server.baseUrl}/index.html?channels=${CHANNELS}&tracks=${TRACKS}`);
    await page.locator('[data-open-tab]').waitFor();
    const timeToPaint = (selector, action, ready) => paintTime(page, selector, action, ready);
    open.push(await timeToPaint('[data-open-tab]', { type: 'click' }, () => document.querySelector('[data-kind="community"]') !== null));
    const startRows = Date.now();
    await page.waitForFunction((n) => document.querySelectorAll('[data-channel-row]').length === n, CHANNELS + 1, { timeout: 60_000 });
    openAll.push(Date.now() - startRows + open.at(-1));

    await page.locator('[data-view-all]').click();
    await page.locator('[data-all-query]').waitFor();
    for (const key of 'night 1') keys.push(await timeToPaint('[data-all-query]', { type: 'key', key }, () => true));
    await page.locator('[data-dialog-close]').click();

    expand.push(await timeToPaint('[data-channel-row="background-music"] [data-channel-head]', { type: 'click' }, () => document.querySelector('[data-channel-track]') !== null));
    const startAll = Date.now();
    await page.waitForFunction((n) => document.querySelectorAll('[data-channel-track]').length === n, TRACKS, { timeout: 60_000 });
    all.push(Date.now() - startAll + expand.at(-1));
    await page.close();
  }
  console.log(`Channel tab with ${CHANNELS} community channels, ${RUNS} runs (headless Chromium, loopback)`);
  console.log(`open tab to rows painted:     median ${fmt(median(open))}, max ${fmt(Math.max(...open))}`);
  console.log(`open tab to all ${CHANNELS + 1} rows:  median ${fmt(median(openAll))} (drawn in steps after the first paint)`);
  console.log(`All Channels keystroke:       median ${fmt(median(keys))}, max ${fmt(Math.max(...keys))} (${keys.length} keystrokes)`);
  console.log(`expand ${TRACKS} tracks to paint:  median ${fmt(median(expand))}, max ${fmt(Math.max(...expand))}`);
  console.log(`expand to all ${TRACKS} rows:      median ${fmt(median(all))} (drawn in steps after the first paint)`);
} finally {
  await context.close();
  await server.close();
}
