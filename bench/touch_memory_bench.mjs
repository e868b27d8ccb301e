// Memory of the touch-device player over a long session of swipes, in
// headless Chromium on an emulated phone (390 x 844, touch, the browser's own
// autoplay policy: the bench taps the first record as a user does). The
// default channel holds distinct tracks (each its own ~5 MB file and its own
// cover on the loopback content host); the bench swipes to the next slide as
// soon as the active one plays, and prints, after 10, 100 and 300 swipes (after
// a collection and a rest), the page's renderer process (PSS and RSS from
// /proc), its JS heap, DOM nodes and listeners, the slides the feed holds, and
// Chromium's own account of the renderer's memory by allocator (a memory-infra
// dump: partition_alloc, malloc, blink_gc, v8, media, cc, skia, ...), so that
// what grows can be named. The last line is the growth from 10 to 300 swipes
// against the bound of +150 MiB.
//
// The browser is driven over its DevTools pipe with a bare client that never
// turns on the Network domain: a DevTools client that does (as every
// automation library does for its pages) makes the renderer keep a copy of
// each response body, up to 200 MB, which a long session of distinct tracks
// fills and which a user's browser never holds. `--devtools-network` turns it
// on to show that share.
//
// Needs the web export built into pavix-serve (PAVIX_SERVE, default
// build/native/pavix-serve). Everything runs on loopback.
//   node bench/touch_memory_bench.mjs [--swipes 300] [--checkpoints 10,100,300] [--file big.wav] [--no-covers] [--devtools-network]
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { numberOption, option } from './cli.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..');
const { chromiumArgs, serveExport } = await import(path.join(root, 'web', 'e2e', 'harness.mjs'));
const { startContentHost } = await import(path.join(root, 'tests', 'fakes', 'content-host.mjs'));

const SWIPES = numberOption('--swipes', 300);
const CHECKPOINTS = option('--checkpoints', '10,100,300').split(',').map(Number).filter((n) => n > 0 && n <= SWIPES);
const FILE = option('--file', 'big.wav');
const COVERS = !process.argv.includes('--no-covers');
const DEVTOOLS_NETWORK = process.argv.includes('--devtools-network');
// At a checkpoint the page rests this long after a collection before it is measured.
const SETTLE_MS = numberOption('--settle-ms', 3000);
const BOUND_MIB = 150;
// The feed grows by five near its end; a few more tracks than swipes keep every slide distinct.
const TRACKS = SWIPES + 16;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const mib = (bytes) => (bytes / 1024 / 1024).toFixed(1);

// --- a bare DevTools client over the browser's pipe ------------------------

class DevTools {
  constructor(child) {
    this.writer = child.stdio[3];
    this.nextId = 0;
    this.pending = new Map();
    this.listeners = new Set();
    let buffered = '';
    child.stdio[4].on('data', (chunk) => {
      buffered += chunk.toString();
      let end;
      while ((end = buffered.indexOf('\0')) >= 0) {
        const message = JSON.parse(buffered.slice(0, end));
        buffered = buffered.slice(end + 1);
        if (message.id !== undefined) {
          const waiting = this.pending.get(message.id);
          this.pending.delete(message.id);
          if (message.error) waiting?.reject(new Error(`${waiting.method}: ${message.error.message}`));
          else waiting?.resolve(message.result);
        } else {
          for (const listener of this.listeners) listener(message);
        }
      }
    });
  }

  send(method, params = {}, sessionId = undefined) {
    const id = ++this.nextId;
    this.writer.write(`${JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) })}\0`);
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject, method }));
  }

  /** Calls `listener` with each event of that name; answers the function that stops it. */
  on(method, listener) {
    const wrapped = (message) => {
      if (message.method === method) listener(message.params, message.sessionId);
    };
    this.listeners.add(wrapped);
    return () => this.listeners.delete(wrapped);
  }
}

// --- processes -----------------------------------------------------------

function statusKib(pid, field) {
  try {
    const match = new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(readFileSync(`/proc/${pid}/${field === 'Pss' ? 'smaps_rollup' : 'status'}`, 'utf8'));
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

/** This browser's renderer processes (as the browser lists them), with their memory from /proc. */
async function renderers(devtools) {
  const { processInfo } = await devtools.send('SystemInfo.getProcessInfo');
  return processInfo
    .filter((info) => info.type === 'renderer')
    .map(({ id }) => ({ pid: id, pss: statusKib(id, 'Pss') * 1024, rss: statusKib(id, 'VmRSS') * 1024 }));
}

// --- Chromium's memory-infra dump ------------------------------------------

/**
 * One detailed memory dump of every process; answers, per process id, the
 * size of each allocator two levels deep (three under the partitions).
 */
async function memoryDump(devtools) {
  const events = [];
  const stopData = devtools.on('Tracing.dataCollected', ({ value }) => events.push(...value));
  const complete = new Promise((resolve) => {
    const stop = devtools.on('Tracing.tracingComplete', () => {
      stop();
      resolve();
    });
  });
  await devtools.send('Tracing.start', {
    transferMode: 'ReportEvents',
    traceConfig: { includedCategories: ['disabled-by-default-memory-infra'], excludedCategories: ['*'], memoryDumpConfig: { triggers: [] } },
  });
  const { success } = await devtools.send('Tracing.requestMemoryDump', { deterministic: true, levelOfDetail: 'detailed' });
  await devtools.send('Tracing.end');
  await complete;
  stopData();
  const byPid = new Map();
  if (!success) return byPid;
  for (const event of events) {
    const allocators = event.ph === 'v' ? event.args?.dumps?.allocators : undefined;
    if (!allocators) continue;
    const sizes = byPid.get(event.pid) ?? new Map();
    for (const [name, dump] of Object.entries(allocators)) {
      const depth = name.split('/').length;
      const size = dump.attrs?.size;
      if (!size || depth > (name.includes('/partitions/') ? 3 : 2)) continue;
      sizes.set(name, Number.parseInt(size.value, 16));
    }
    byPid.set(event.pid, sizes);
  }
  return byPid;
}

// --- the bench -------------------------------------------------------------

const dataDir = mkdtempSync(path.join(tmpdir(), 'pavix-touch-memory-'));
mkdirSync(path.join(dataDir, 'music'));
mkdirSync(path.join(dataDir, 'channels'));
// With `data` the host also makes covers (any /covers/<folder>/<name>.jpg).
const host = await startContentHost({ data: dataDir, cacheDir: path.join(dataDir, 'cache') });
const server = await serveExport();
const browserProcess = spawn(
  '/usr/bin/chromium',
  [
    ...chromiumArgs.filter((a) => !a.startsWith('--autoplay-policy=')),
    '--headless',
    '--remote-debugging-pipe',
    `--user-data-dir=${path.join(dataDir, 'profile')}`,
    'about:blank',
  ],
  { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] },
);
const devtools = new DevTools(browserProcess);

const tracks = Array.from({ length: TRACKS }, (_, i) => ({
  id: `swipe-${i}`,
  title: `Swipe ${i + 1}`,
  artist: 'Loopback Host',
  audioUrl: `${host.baseUrl}/distinct/${i}/${FILE}`,
  coverUrl: COVERS ? `${host.baseUrl}/covers/bench/${i}.jpg` : null,
  durationSec: 30,
  source: 'bench',
}));
const catalogBody = Buffer.from(
  JSON.stringify({ channelSlug: 'background-music', channelName: 'Bench', category: 'system', totalTracks: tracks.length, tracks }),
).toString('base64');

try {
  const { targetId } = await devtools.send('Target.createTarget', { url: 'about:blank' });
  const { sessionId } = await devtools.send('Target.attachToTarget', { targetId, flatten: true });
  const page = (method, params) => devtools.send(method, params, sessionId);
  /** Evaluates in the page; answers the value (promises awaited). */
  const evaluate = async (expression) => {
    const { result, exceptionDetails } = await page('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
    if (exceptionDetails) throw new Error(`${expression}: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
    return result.value;
  };
  /** Waits in the page for `condition` (an expression) to hold, checking every 50 ms. */
  const waitFor = (condition, timeoutMs = 60_000) =>
    evaluate(`new Promise((resolve, reject) => {
      const deadline = Date.now() + ${timeoutMs};
      const check = () => {
        let held = false;
        try { held = Boolean(${condition}); } catch {}
        if (held) resolve(true);
        else if (Date.now() > deadline) reject(new Error('timed out: ' + ${JSON.stringify(condition)}));
        else setTimeout(check, 50);
      };
      check();
    })`);

  // The phone, and the channel's catalog answered from here.
  await page('Emulation.setDeviceMetricsOverride', { width: 390, height: 844, deviceScaleFactor: 3, mobile: true });
  await page('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  await page('Emulation.setUserAgentOverride', {
    userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0.0.0 Mobile Safari/537.36',
  });
  devtools.on('Fetch.requestPaused', ({ requestId }) => {
    void page('Fetch.fulfillRequest', {
      requestId,
      responseCode: 200,
      responseHeaders: [{ name: 'Content-Type', value: 'application/json' }],
      body: catalogBody,
    });
  });
  await page('Fetch.enable', { patterns: [{ urlPattern: '*/data/music/*.json', requestStage: 'Request' }] });
  await page('Page.enable');
  if (DEVTOOLS_NETWORK) await page('Network.enable');
  await page('Page.addScriptToEvaluateOnNewDocument', {
    source: `if (window.top === window) {
      localStorage.clear();
      // The channel's shuffle bag hands the tracks out in order.
      localStorage.setItem('mq_background-music', ${JSON.stringify(JSON.stringify(tracks.map((t) => t.id)))});
      window.__PAVIX_TEST_FEED__ = (api) => { window.__feed = api; };
    }`,
  });
  await page('Page.navigate', { url: `${server.baseUrl}/` });
  await waitFor('window.__feed?.audio.readyState >= 1');

  // The user's first tap, on the record of the slide in view.
  const disc = await evaluate(`(() => {
    const rect = document.querySelector('[data-slide-index][data-active="true"] [data-vinyl-button]').getBoundingClientRect();
    return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
  })()`);
  await page('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [disc] });
  await page('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await waitFor('!window.__feed.audio.paused && window.__feed.audio.currentTime > 0');

  const rows = [];
  const started = Date.now();
  for (let swipe = 1; swipe <= SWIPES; swipe += 1) {
    // A user's swipe: the scroller moves a slide down and reports it; then
    // the slide in view plays its own track.
    await evaluate(`(() => {
      const scroller = document.querySelector('[data-feed-scroller]');
      scroller.scrollTo({ top: ${swipe} * scroller.clientHeight, behavior: 'instant' });
    })()`);
    await waitFor(`(() => {
      const state = window.__feed.state();
      return state.activeIndex === ${swipe} && state.currentSource.includes('/distinct/${swipe}/') && !window.__feed.audio.paused && window.__feed.audio.currentTime > 0;
    })()`);
    if (!CHECKPOINTS.includes(swipe)) continue;

    await page('HeapProfiler.collectGarbage');
    await sleep(SETTLE_MS);
    await page('HeapProfiler.collectGarbage');
    const heap = await page('Runtime.getHeapUsage');
    const counters = await page('Memory.getDOMCounters');
    const feed = await evaluate(`(() => {
      const state = window.__feed.state();
      return { slides: state.slideIds.length, images: document.images.length, mounted: document.querySelectorAll('[data-touch-slide]').length };
    })()`);
    const procs = (await renderers(devtools)).sort((a, b) => b.pss - a.pss);
    const renderer = procs[0];
    const dump = await memoryDump(devtools);
    const allocators = dump.get(renderer?.pid) ?? new Map();
    const row = {
      swipe,
      pss: renderer?.pss ?? 0,
      rss: renderer?.rss ?? 0,
      jsHeap: heap.usedSize,
      nodes: counters.nodes,
      listeners: counters.jsEventListeners,
      ...feed,
      allocators,
      seconds: (Date.now() - started) / 1000,
    };
    rows.push(row);
    console.log(
      `after ${swipe} swipes (${row.seconds.toFixed(0)} s): renderer PSS ${mib(row.pss)} MiB, RSS ${mib(row.rss)} MiB; ` +
        `JS heap ${mib(row.jsHeap)} MiB; DOM ${row.nodes} nodes, ${row.listeners} listeners; ` +
        `${row.slides} slides, ${row.mounted} drawn, ${row.images} images; other renderers ${procs.slice(1).map((p) => mib(p.pss)).join(', ') || 'none'} MiB`,
    );
    const top = [...allocators.entries()].filter(([name]) => !name.includes('/')).sort((a, b) => b[1] - a[1]).slice(0, 10);
    console.log(`  by allocator: ${top.map(([name, size]) => `${name} ${mib(size)}`).join(', ')}`);
  }

  if (rows.length >= 2) {
    const first = rows[0];
    const last = rows.at(-1);
    console.log(`\ngrowth from ${first.swipe} to ${last.swipe} swipes, by allocator (MiB; changes of 1 MiB or more):`);
    const names = new Set([...first.allocators.keys(), ...last.allocators.keys()]);
    const growth = [...names]
      .filter((name) => !/^(shared_memory|discardable)\/./.test(name))
      .map((name) => [name, (last.allocators.get(name) ?? 0) - (first.allocators.get(name) ?? 0)])
      .filter(([, delta]) => Math.abs(delta) >= 1024 * 1024)
      .sort((a, b) => b[1] - a[1]);
    for (const [name, delta] of growth) console.log(`  ${name.padEnd(40)} ${delta >= 0 ? '+' : ''}${mib(delta)}`);
    // What of it the renderer gives back when the system asks (discardable
    // decodes of covers, caches): a moderate memory-pressure signal.
    await page('Memory.simulatePressureNotification', { level: 'moderate' });
    await sleep(SETTLE_MS);
    await page('HeapProfiler.collectGarbage');
    const relieved = (await renderers(devtools)).sort((a, b) => b.pss - a.pss)[0];
    const relievedDump = (await memoryDump(devtools)).get(relieved?.pid) ?? new Map();
    console.log(
      `after a memory-pressure signal: renderer PSS ${mib(relieved?.pss ?? 0)} MiB; cc/image_memory ${mib(relievedDump.get('cc/image_memory') ?? 0)} MiB, ` +
        `discardable ${mib(relievedDump.get('discardable') ?? 0)} MiB`,
    );
    const delta = last.pss - first.pss;
    console.log(
      `renderer PSS ${mib(first.pss)} -> ${mib(last.pss)} MiB: ${delta >= 0 ? '+' : ''}${mib(delta)} MiB from ${first.swipe} to ${last.swipe} swipes ` +
        `(bound +${BOUND_MIB} MiB: ${delta <= BOUND_MIB * 1024 * 1024 ? 'within' : 'OVER'})${DEVTOOLS_NETWORK ? ', DevTools Network domain on' : ''}`,
    );
  }
} finally {
  browserProcess.kill('SIGTERM');
  await new Promise((resolve) => (browserProcess.exitCode !== null ? resolve() : browserProcess.once('exit', resolve)));
  server.close();
  await host.close();
  rmSync(dataDir, { recursive: true, force: true, maxRetries: 5 });
}
