// Benchmark of the desktop feed in headless Chromium: frames per second and
// long frames while a user scrolls through 50 slides with the mouse wheel,
// and the time from each scroll snap (the scroller's "scrollend") to the
// new slide's audio start (the audio element's "playing").
//
// Needs the web export built into pavix-serve (PAVIX_SERVE, default
// build/native/pavix-serve). Everything runs on loopback.
//   node bench/feed_bench.mjs [--slides 50]
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';
import { numberOption } from './cli.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..');
const require = createRequire(path.join(root, 'web', 'package.json'));
// The harness imports playwright-core from web/node_modules.
const { launchBrowser, serveExport } = await import(path.join(root, 'web', 'e2e', 'harness.mjs'));
const { startContentHost } = await import(path.join(root, 'tests', 'fakes', 'content-host.mjs'));
void require;

const SLIDES = numberOption('--slides', 50);

const host = await startContentHost();
const server = await serveExport();
const { context } = await launchBrowser({ viewport: { width: 1280, height: 800 } });

function percentile(sorted, p) {
  if (sorted.length === 0) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

try {
  const page = await context.newPage();
  await page.route('**/data/music/*.json', (route) =>
    route.fulfill({ contentType: 'application/json', body: JSON.stringify({ tracks: [] }) }),
  );
  const tracks = Array.from({ length: SLIDES }, (_, i) => ({
    id: `bench-${i}`,
    title: `Bench ${i + 1}`,
    artist: 'Loopback',
    audioUrl: `${host.baseUrl}/audio/${'abcde'[i % 5]}.wav`,
    durationSec: 20,
    source: 'jamendo',
  }));
  // The list is the last one played: the feed restores and plays it.
  await page.addInitScript((list) => {
    localStorage.clear();
    localStorage.setItem('music_shuffle', 'false');
    localStorage.setItem('music_last_ctx', JSON.stringify({ type: 'playlist', id: 'custom', name: 'Bench', tracks: list }));
    window.__PAVIX_TEST_FEED__ = (api) => {
      window.__feed = api;
    };
    // Every audio element reports when it starts playing, and with which slide active.
    window.__playing = [];
    const NativeAudio = window.Audio;
    window.Audio = function (...args) {
      const audio = new NativeAudio(...args);
      audio.addEventListener('playing', () => {
        window.__playing.push({ t: performance.now(), active: window.__feed?.state().activeIndex, src: audio.src });
      });
      return audio;
    };
    window.Audio.prototype = NativeAudio.prototype;
  }, tracks);
  await page.goto(`${server.baseUrl}/`);
  await page.waitForFunction(() => window.__feed !== undefined, undefined, { timeout: 10_000 });
  await page.waitForFunction(() => window.__playing.some((p) => p.active === 0), undefined, { timeout: 15_000 });
  await page.waitForTimeout(500);

  // Frame clock and snap times, recorded in the page.
  await page.evaluate(() => {
    window.__frames = [];
    window.__snaps = [];
    window.__activations = [];
    let last = window.__feed.state().activeIndex;
    const tick = (t) => {
      window.__frames.push(t);
      const active = window.__feed.state().activeIndex;
      if (active !== last) window.__activations.push({ t: performance.now(), active });
      last = active;
      if (!window.__stopFrames) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    document.querySelector('[data-feed-scroller]').addEventListener('scrollend', () => {
      window.__snaps.push({ t: performance.now(), top: document.querySelector('[data-feed-scroller]').scrollTop });
    });
  });

  const box = await page.locator('[data-feed-scroller]').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  const height = box.height;
  const startedAt = Date.now();
  let missed = 0;
  for (let i = 1; i < SLIDES; i++) {
    await page.mouse.wheel(0, height);
    try {
      await page.waitForFunction((index) => window.__playing.some((p) => p.active === index), i, { timeout: 8_000 });
    } catch {
      missed += 1;
      await page.evaluate((index) => {
        const scroller = document.querySelector('[data-feed-scroller]');
        scroller.scrollTop = index * scroller.clientHeight;
      }, i);
    }
    await page.waitForTimeout(120);
  }
  const wallMs = Date.now() - startedAt;
  const result = await page.evaluate(() => {
    window.__stopFrames = true;
    return { frames: window.__frames, snaps: window.__snaps, activations: window.__activations, playing: window.__playing, state: window.__feed.state() };
  });

  // Frame figures.
  const intervals = result.frames.slice(1).map((t, i) => t - result.frames[i]);
  const spanMs = result.frames.at(-1) - result.frames[0];
  const fps = (intervals.length / spanMs) * 1000;
  const dropped = intervals.reduce((n, d) => n + Math.max(0, Math.round(d / (1000 / 60)) - 1), 0);
  const long = intervals.filter((d) => d > 50).length;

  // Snap to audio start: for each slide, the last snap at its position before its first "playing".
  const delays = [];
  for (let i = 1; i < SLIDES; i++) {
    const play = result.playing.find((p) => p.active === i);
    if (!play) continue;
    const target = i * height;
    const snap = result.snaps.filter((s) => Math.abs(s.top - target) < 2 && s.t <= play.t).at(-1);
    if (snap) delays.push(play.t - snap.t);
  }
  // The part of it after the slide became active (seen at the next frame).
  const starts = [];
  for (let i = 1; i < SLIDES; i++) {
    const play = result.playing.find((p) => p.active === i);
    const activation = result.activations.find((a) => a.active === i);
    if (play && activation) starts.push(play.t - activation.t);
  }
  const summary = (values) => {
    values.sort((a, b) => a - b);
    const avg = values.reduce((a, b) => a + b, 0) / values.length;
    return `mean ${avg.toFixed(0)} ms, median ${percentile(values, 50).toFixed(0)} ms, p90 ${percentile(values, 90).toFixed(0)} ms, max ${values.at(-1).toFixed(0)} ms`;
  };

  console.log(`feed bench: ${SLIDES} slides scrolled by mouse wheel in ${(wallMs / 1000).toFixed(1)} s (headless Chromium, no GPU)`);
  console.log(`slides in the feed at the end: ${result.state.slideIds.length}; active: ${result.state.activeIndex}; wheel steps that did not land: ${missed}`);
  console.log(`frames: ${intervals.length} in ${(spanMs / 1000).toFixed(1)} s = ${fps.toFixed(1)} fps; dropped frames (at 60 Hz): ${dropped}; frames over 50 ms: ${long}`);
  console.log(`scroll snap -> audio start (${delays.length} slides): ${summary(delays)}`);
  console.log(`slide active -> audio start (${starts.length} slides): ${summary(starts)}`);
  await page.close();
} finally {
  await context.close();
  server.close();
  await host.close();
}
