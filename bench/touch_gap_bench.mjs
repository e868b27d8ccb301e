// Benchmark of the touch-device player in headless Chromium on an emulated
// phone: the gap from one track's "ended" to the next track's "playing" on
// the player's one audio element, with the page visible and with the page
// reported hidden (visibility "hidden", no animation frames).
//
// Needs the web export built into pavix-serve (PAVIX_SERVE, default
// build/native/pavix-serve). Everything runs on loopback.
//   node bench/touch_gap_bench.mjs [--tracks 12]
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { numberOption } from './cli.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..');
const { chromiumArgs, serveExport } = await import(path.join(root, 'web', 'e2e', 'harness.mjs'));
const { startContentHost } = await import(path.join(root, 'tests', 'fakes', 'content-host.mjs'));
const { chromium } = await import(path.join(root, 'web', 'node_modules', 'playwright-core', 'index.mjs'));

const TRACKS = numberOption('--tracks', 12);

function stats(gaps) {
  const sorted = [...gaps].sort((a, b) => a - b);
  const pick = (p) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
  return `n=${sorted.length} median ${pick(50).toFixed(1)} ms, p90 ${pick(90).toFixed(1)} ms, max ${sorted.at(-1).toFixed(1)} ms`;
}

const host = await startContentHost();
const server = await serveExport();
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: chromiumArgs });

async function measure(hidden) {
  const context = await browser.newContext({
    viewport: { width: 390, height: 844 },
    hasTouch: true,
    isMobile: true,
    userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0.0.0 Mobile Safari/537.36',
  });
  const tracks = Array.from({ length: TRACKS }, (_, i) => ({
    id: `gap-${hidden ? 'h' : 'v'}-${i}`,
    title: `Gap ${i}`,
    artist: 'Bench',
    audioUrl: `${host.baseUrl}/copy/gap-${hidden ? 'h' : 'v'}-${i}/short.wav`,
    coverUrl: null,
    durationSec: 1,
    source: 'bench',
  }));
  await context.route('**/data/music/*.json', (route) =>
    route.fulfill({ contentType: 'application/json', body: JSON.stringify({ channelSlug: 'background-music', tracks }) }),
  );
  await context.addInitScript(() => {
    localStorage.clear();
    window.__PAVIX_TEST_FEED__ = (api) => {
      window.__feed = api;
    };
  });
  const page = await context.newPage();
  await page.goto(`${server.baseUrl}/`);
  await page.waitForFunction(() => window.__feed?.audio.readyState >= 1, undefined, { timeout: 20_000 });
  await page.evaluate((hide) => {
    const audio = window.__feed.audio;
    window.__marks = [];
    audio.addEventListener('ended', () => window.__marks.push(['ended', performance.now()]));
    audio.addEventListener('playing', () => window.__marks.push(['playing', performance.now()]));
    if (hide) {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      window.requestAnimationFrame = () => 0;
      document.dispatchEvent(new Event('visibilitychange'));
    }
  }, hidden);
  await page.locator('[data-slide-index][data-active="true"] [data-vinyl-button]').tap();
  // The channel shows 8 slides and grows by 5 near its end; the last end stops.
  const ends = Math.min(TRACKS, 8) - 1;
  await page.waitForFunction((n) => window.__marks.filter(([kind]) => kind === 'ended').length >= n, ends, { timeout: 60_000 });
  const marks = await page.evaluate(() => window.__marks);
  await context.close();
  const gaps = [];
  for (let i = 0; i < marks.length; i++) {
    if (marks[i][0] !== 'ended') continue;
    const next = marks.slice(i + 1).find(([kind]) => kind === 'playing');
    if (next) gaps.push(next[1] - marks[i][1]);
  }
  return gaps;
}

try {
  const visible = await measure(false);
  const hidden = await measure(true);
  console.log(`touch player, "ended" to next "playing" (1 s tracks from the loopback content host):`);
  console.log(`  page visible: ${stats(visible)}`);
  console.log(`  page hidden:  ${stats(hidden)}`);
} finally {
  await browser.close();
  server.close();
  await host.close();
}
