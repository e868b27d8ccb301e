// Memory of the TikTok video feed over a long session in headless Chromium:
// a user scrolls through 300 short videos (six channels of 50, each video a
// 20-second WebM from the loopback content host); after 10, 100 and 300
// videos it prints the JS heap in use, the DOM nodes, the live object URLs
// (created and not yet revoked) and the renderer process's resident memory.
//
// Needs the web export built into pavix-serve (PAVIX_SERVE, default
// build/native/pavix-serve). Everything runs on loopback.
//   node bench/tiktok_feed_bench.mjs [--videos 300]
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { numberOption } from './cli.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..');
const { chromium } = await import(path.join(root, 'web', 'node_modules', 'playwright-core', 'index.mjs'));
const { chromiumArgs, serveExport } = await import(path.join(root, 'web', 'e2e', 'harness.mjs'));
const { startContentHost } = await import(path.join(root, 'tests', 'fakes', 'content-host.mjs'));

const VIDEOS = numberOption('--videos', 300);
const CHECKPOINTS = [10, 100, 300].filter((n) => n <= VIDEOS);
const SLUGS = ['chill-loops', 'acoustic-corner', 'beat-lab', 'piano-moments', 'street-dance', 'vocal-covers'];
const PER_CHANNEL = Math.ceil(VIDEOS / SLUGS.length);

const host = await startContentHost();
const server = await serveExport();
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: chromiumArgs });

function channelFile(slug, series) {
  const items = Array.from({ length: PER_CHANNEL }, (_, i) => {
    const id = `7${String(series).padStart(3, '0')}${String(i + 1).padStart(15, '0')}`;
    return { id, coverUrl: null, videoUrl: `${host.baseUrl}/tiktok/${slug}/${id}.mp4`, hasVideo: true, caption: `${slug} ${i + 1}`, coverError: 'none' };
  });
  return { slug, name: slug, category: 'music', updatedAt: '2026-01-15T08:00:00.000Z', total: items.length, complete: 0, items };
}

/** Resident memory in MiB of the renderer processes (from /proc). */
async function rendererMiB(cdp) {
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  let kib = 0;
  for (const info of processInfo.filter((p) => p.type === 'renderer')) {
    try {
      const status = readFileSync(`/proc/${info.id}/status`, 'utf8');
      kib += Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0);
    } catch {
      // the process ended
    }
  }
  return kib / 1024;
}

try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const files = Object.fromEntries(SLUGS.map((slug, i) => [slug, channelFile(slug, 201 + i)]));
  await context.route('**/data/channels/*.json', (route) =>
    route.fulfill({ contentType: 'application/json', body: JSON.stringify(files[path.basename(new URL(route.request().url()).pathname, '.json')]) }),
  );
  await context.route('**/data/music/*.json', (route) => route.fulfill({ contentType: 'application/json', body: JSON.stringify({ tracks: [] }) }));
  const page = await context.newPage();
  await page.addInitScript(() => {
    window.__PAVIX_DESKTOP__ = true;
    window.__liveObjectUrls = new Set();
    const create = URL.createObjectURL.bind(URL);
    const revoke = URL.revokeObjectURL.bind(URL);
    URL.createObjectURL = (object) => {
      const url = create(object);
      window.__liveObjectUrls.add(url);
      return url;
    };
    URL.revokeObjectURL = (url) => {
      window.__liveObjectUrls.delete(url);
      revoke(url);
    };
  });
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const browserCdp = await browser.newBrowserCDPSession();

  await page.goto(`${server.baseUrl}/`);
  await page.locator('[data-mode="tiktok"]').click();
  await page.locator('[data-tiktok-slide="0"]').waitFor();
  const total = await page.locator('[data-tiktok-slide]').count();
  console.log(`TikTok video feed: ${total} videos, scrolled one at a time by the user`);
  console.log('videos  js-heap-MiB  dom-nodes  live-object-urls  renderer-rss-MiB  ms-per-video');

  const started = Date.now();
  for (let index = 0; index < Math.min(VIDEOS, total); index++) {
    if (index > 0) {
      await page.evaluate((i) => {
        const scroller = document.querySelector('[data-tiktok-scroller]');
        scroller.scrollTop = i * scroller.clientHeight;
      }, index);
    }
    await page.waitForFunction((i) => {
      const video = document.querySelector('video[data-feed-video]');
      return video?.closest(`[data-tiktok-slide="${i}"][data-active="true"]`) && video.currentTime > 0;
    }, index, { timeout: 15_000 });
    const watched = index + 1;
    if (CHECKPOINTS.includes(watched)) {
      await cdp.send('HeapProfiler.collectGarbage');
      const { metrics } = await cdp.send('Performance.getMetrics');
      const metric = (name) => metrics.find((m) => m.name === name)?.value ?? NaN;
      const live = await page.evaluate(() => window.__liveObjectUrls.size);
      const rss = await rendererMiB(browserCdp);
      console.log(
        `${String(watched).padStart(6)}  ${(metric('JSHeapUsedSize') / 2 ** 20).toFixed(1).padStart(11)}  ${String(metric('Nodes')).padStart(9)}  ${String(live).padStart(16)}  ${rss.toFixed(0).padStart(16)}  ${((Date.now() - started) / watched).toFixed(0).padStart(12)}`,
      );
    }
  }
} finally {
  await browser.close();
  server.close();
  await host.close();
}
