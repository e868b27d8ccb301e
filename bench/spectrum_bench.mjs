// Benchmark of the card's sound strip in headless Chromium: frames per second
// and main-thread time per frame over 20 s of playback, once with the
// spectrum view drawing a downloaded track and once with the sound bars (the
// same file played from its address, which cannot be downloaded). Main-thread
// time comes from the browser's performance metrics: script, style and
// layout, and the whole of the main thread's tasks (which also holds
// painting and the compositor commit).
//
// Needs the web export built into pavix-serve (PAVIX_SERVE, default
// build/native/pavix-serve). Everything runs on loopback.
//   node bench/spectrum_bench.mjs [--seconds 20]
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { numberOption } from './cli.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..');
const { launchBrowser, serveExport } = await import(path.join(root, 'web', 'e2e', 'harness.mjs'));
const { startContentHost } = await import(path.join(root, 'tests', 'fakes', 'content-host.mjs'));

const SECONDS = numberOption('--seconds', 20);

const host = await startContentHost();
const server = await serveExport();
const { context } = await launchBrowser({ viewport: { width: 1280, height: 800 } });

/** Plays one 30-s track from `pathname` and measures `SECONDS` of it. */
async function measure(label, pathname) {
  const page = await context.newPage();
  try {
    await page.route('**/data/music/*.json', (route) =>
      route.fulfill({ contentType: 'application/json', body: JSON.stringify({ tracks: [] }) }),
    );
    const track = { id: `bench-${label}`, title: 'Bench', artist: 'Loopback', audioUrl: `${host.baseUrl}${pathname}`, durationSec: 30, source: 'jamendo' };
    // The track is the last list played: the feed restores and plays it.
    await page.addInitScript((list) => {
      localStorage.setItem('music_shuffle', 'false');
      localStorage.setItem('music_last_ctx', JSON.stringify({ type: 'playlist', id: 'custom', name: 'Bench', tracks: list }));
      window.__PAVIX_TEST_FEED__ = (api) => {
        window.__feed = api;
      };
    }, [track]);
    await page.goto(`${server.baseUrl}/`);
    await page.waitForFunction(() => window.__feed !== undefined, undefined, { timeout: 10_000 });
    await page.waitForFunction(() => !window.__feed.state().audioPaused && window.__feed.state().audioTime > 0.2, undefined, { timeout: 15_000 });
    // The same click in both runs: it starts the shared context.
    await page.click('[data-slide-index][data-active="true"] [data-track-title]');
    const strip = label === 'spectrum' ? '[data-spectrum] canvas' : '[data-sound-bars="playing"]';
    await page.waitForSelector(`[data-slide-index][data-active="true"] ${strip}`, { timeout: 10_000 });

    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable', { timeDomain: 'threadTicks' });
    const metrics = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
    await page.evaluate(() => {
      window.__frames = 0;
      const tick = () => {
        window.__frames += 1;
        if (!window.__stop) requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
    const before = await metrics();
    const startedAt = Date.now();
    const audioFrom = (await page.evaluate(() => window.__feed.state().audioTime));
    await page.waitForTimeout(SECONDS * 1000);
    const after = await metrics();
    const wall = (Date.now() - startedAt) / 1000;
    const { frames, audioTo, paused } = await page.evaluate(() => {
      window.__stop = true;
      return { frames: window.__frames, audioTo: window.__feed.state().audioTime, paused: window.__feed.state().audioPaused };
    });
    const delta = (name) => (after[name] - before[name]) * 1000; // ms
    const perFrame = (name) => (delta(name) / frames).toFixed(2);
    console.log(
      `${label.padEnd(10)} ${(frames / wall).toFixed(1).padStart(5)} fps | per frame: script ${perFrame('ScriptDuration')} ms, ` +
        `style+layout ${((delta('RecalcStyleDuration') + delta('LayoutDuration')) / frames).toFixed(2)} ms, ` +
        `all main-thread tasks ${perFrame('TaskDuration')} ms | main thread busy ${((delta('TaskDuration') / (wall * 1000)) * 100).toFixed(1)} % | ` +
        `audio ${audioFrom.toFixed(1)} -> ${audioTo.toFixed(1)} s${paused ? ' (paused!)' : ''}`,
    );
    await cdp.detach();
  } finally {
    await page.close();
  }
}

try {
  console.log(`spectrum bench: ${SECONDS} s of playback each, 1280x800, headless Chromium without GPU`);
  await measure('spectrum', '/audio/noise.wav');
  await measure('soundbars', '/nocors/noise.wav');
} finally {
  await context.close();
  server.close();
  await host.close();
}
