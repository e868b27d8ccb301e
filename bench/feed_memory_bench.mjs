// Memory over a long listening session, in the real window: the program
// (a release build) restores a stored list of distinct ~5 MB tracks from the
// loopback content host and is stepped through them with the desktop's media
// controls (MPRIS "Next" on a private session bus), one track after the other
// as soon as each starts playing. Prints, after 10, 100, 200 and 300 tracks,
// the proportional set size summed over the program and WebKit's processes
// (read at the checkpoint, and the median of the readings taken every half
// second while the slides near it played),
// the JavaScript heap after the web process's last collection, the page's DOM
// node count; then "Next" once more wraps to the first track, long evicted
// from the memory layer, and the bench prints the time from that slide's
// activation to audio start and the requests the content host saw for it.
// To tell what builds up and where a start's time goes it also prints, at each
// checkpoint, what the page holds (files given object URLs and still alive,
// object URLs not revoked, timers pending,
// listeners not removed, by kind of target), the JS heap after the last full
// collection, and each start in its parts (activation -> the element gets its
// source -> metadata -> playing), apart for files read from the persistent
// layer and files held in memory, with the media errors of each kind.
// Then the player is paused and a bare audio element in the same window is
// given the files of the first --bare stepped starts (20 by default), each
// read whole into memory first, as object URLs; the bench prints its start
// median beside the player's over the same files, and their ratio. A second
// bare element, heard through a Web Audio source node and an analyser as the
// player's element is for its spectrum, plays the same files after it, once
// emptied between files and once given each file while the one before still
// plays, as the player's element is on a slide change.
//
// Needs the release build (build/native/pavix-music, or PAVIX_APP) with the
// current web export, xvfb-run, dbus-daemon and gdbus. The program serves on
// port 3001, one port for the whole machine:
//   flock /tmp/pavix-port-3001.lock node bench/feed_memory_bench.mjs [--tracks 300] [--dwell-ms 300] [--bare 20]
// The start comparison alone (20 distinct tracks stepped after the first):
//   flock /tmp/pavix-port-3001.lock node bench/feed_memory_bench.mjs --tracks 21 --checkpoints 21
// To see what part of the player's start the page's other work takes, a run
// can switch one thing off (--variant, one of VARIANTS below; what each does
// is said in feed_memory_page.js) or measure the main thread's busy time
// between each start's source and metadata (--variant probe); run once per
// variant, each run prints its player median beside the bare element's:
//   for v in as-is probe no-spectrum no-analyzer no-css-animations no-shadows unpainted-feed no-persistent-writes no-fetch-ahead deferred-fetch-ahead; do
//     flock /tmp/pavix-port-3001.lock node bench/feed_memory_bench.mjs --tracks 21 --checkpoints 21 --variant $v; done
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { numberOption, option } from './cli.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..');
const { startContentHost } = await import(path.join(root, 'tests', 'fakes', 'content-host.mjs'));

const TRACKS = numberOption('--tracks', 300);
const CHECKPOINTS = option('--checkpoints', '10,100,200,300').split(',').map(Number).filter((n) => n > 0 && n <= TRACKS);
// How long each track plays before the next "Next" (the engine fetches ahead meanwhile).
const DWELL_MS = numberOption('--dwell-ms', 300);
// At a checkpoint the program rests this long before it is measured.
const SETTLE_MS = numberOption('--settle-ms', 3000);
// The summed PSS is also sampled this often through the whole run. One
// reading swings by tens of MiB with the downloads' garbage not yet
// collected, so each checkpoint is also given the median of the samples
// taken while the slides within this many of it played.
const SAMPLE_MS = numberOption('--sample-ms', 500);
const SAMPLE_SPAN = numberOption('--sample-span', 5);
const FILE = option('--file', 'big.wav');
const APP = process.env.PAVIX_APP ?? path.join(root, 'build', 'native', 'pavix-music');
// A start that has not come after this long counts as stuck.
const STUCK_MS = numberOption('--stuck-ms', 30000);
// How many of the stepped tracks' files the bare element plays afterwards (0: none).
const BARE = numberOption('--bare', 20);
const VARIANTS = ['as-is', 'probe', 'no-spectrum', 'no-analyzer', 'no-css-animations', 'no-shadows', 'unpainted-feed', 'no-persistent-writes', 'no-fetch-ahead', 'deferred-fetch-ahead', 'streamed', 'fallen-back'];
const VARIANT = option('--variant', 'as-is');
if (!VARIANTS.includes(VARIANT)) throw new Error(`unknown --variant ${VARIANT} (one of ${VARIANTS.join(', ')})`);

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const mib = (kib) => (kib / 1024).toFixed(1);

// --- processes -----------------------------------------------------------

function parentOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return -1;
  }
}

function commOf(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '';
  }
}

/** The process and all its descendants. */
function tree(top) {
  const all = readdirSync('/proc').filter((name) => /^\d+$/.test(name)).map(Number);
  const children = new Map();
  for (const pid of all) {
    const parent = parentOf(pid);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(pid);
  }
  const out = [];
  const queue = [top];
  while (queue.length > 0) {
    const pid = queue.shift();
    out.push(pid);
    queue.push(...(children.get(pid) ?? []));
  }
  return out;
}

function pssKib(pid) {
  try {
    const match = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

/** Summed PSS of the program and its WebKit processes, and each part. */
function measurePss(appPid) {
  const parts = tree(appPid).map((pid) => ({ pid, name: commOf(pid), kib: pssKib(pid) }));
  return { total: parts.reduce((sum, part) => sum + part.kib, 0), parts };
}

// --- session bus ---------------------------------------------------------

async function startSessionBus() {
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const address = await new Promise((resolve, reject) => {
    let text = '';
    daemon.stdout.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.split('\n')[0].trim());
    });
    daemon.on('exit', () => reject(new Error('dbus-daemon ended')));
  });
  return { address, stop: () => daemon.kill('SIGTERM') };
}

function gdbus(env, args) {
  const run = spawnSync('gdbus', ['call', '--session', ...args], { env, encoding: 'utf8', timeout: 10_000 });
  if (run.status !== 0) throw new Error(`gdbus ${args.join(' ')}: ${run.stderr}`);
  return run.stdout;
}

async function mprisName(env) {
  for (let i = 0; i < 200; i += 1) {
    const names = gdbus(env, ['--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.ListNames']);
    const found = /'(org\.mpris\.MediaPlayer2\.[^']+)'/.exec(names);
    if (found) return found[1];
    await sleep(100);
  }
  throw new Error('no MPRIS player appeared on the session bus');
}

// --- the bench -------------------------------------------------------------

const base = mkdtempSync(path.join(tmpdir(), 'pavix-memory-bench-'));
const bus = await startSessionBus();
const host = await startContentHost();
const env = {
  ...process.env,
  HOME: path.join(base, 'home'),
  XDG_DATA_HOME: path.join(base, 'data'),
  XDG_CACHE_HOME: path.join(base, 'cache'),
  XDG_CONFIG_HOME: path.join(base, 'config'),
  DBUS_SESSION_BUS_ADDRESS: bus.address,
  NO_AT_BRIDGE: '1',
};

const trackPath = (i) => `/distinct/${i}/${FILE}`;
const context = {
  type: 'playlist',
  id: 'custom',
  name: 'Long session',
  tracks: Array.from({ length: TRACKS }, (_, i) => ({
    id: `long-${i}`,
    title: `Long ${i + 1}`,
    artist: 'Loopback Host',
    audioUrl: `${host.baseUrl}${trackPath(i)}`,
    durationSec: 30,
    source: 'selftest',
  })),
};

function runProgram(name, constants, files, { timeoutSeconds, extraEnv = {}, onStderr } = {}) {
  let script = '';
  for (const [key, value] of Object.entries(constants)) script += `const ${key} = ${JSON.stringify(value)};\n`;
  for (const file of files) script += readFileSync(file, 'utf8');
  const scriptFile = path.join(base, `${name}.js`);
  writeFileSync(scriptFile, script);
  const child = spawn(
    'xvfb-run',
    ['-a', '-s', '-screen 0 1280x1024x24', APP, `--self-test=${scriptFile}`, `--self-test-timeout=${timeoutSeconds}`],
    { env: { ...env, ...extraEnv }, stdio: ['ignore', 'pipe', 'pipe'] },
  );
  let out = '';
  child.stdout.on('data', (chunk) => {
    out += chunk;
  });
  let partial = '';
  child.stderr.on('data', (chunk) => {
    partial += chunk;
    const lines = partial.split('\n');
    partial = lines.pop();
    for (const line of lines) onStderr?.(line);
  });
  const done = new Promise((resolve) => {
    child.on('exit', (code) => {
      const at = out.indexOf('SELFTEST ');
      const report = at >= 0 ? JSON.parse(out.slice(at + 9, out.indexOf('\n', at))) : null;
      resolve({ code, report, out });
    });
  });
  return { child, done };
}

/** The program's own process (a child of xvfb-run), once it is there. */
async function programPid(wrapper) {
  for (let i = 0; i < 200; i += 1) {
    const pid = tree(wrapper.pid).find((candidate) => commOf(candidate) === 'pavix-music');
    if (pid) return pid;
    await sleep(50);
  }
  throw new Error('the program did not start');
}

// The JavaScript heaps of the web process after their last collection
// (JSC_logGC), in KiB, by heap.
const heaps = new Map();
const GC_LINE = /GC<(0x[0-9a-f]+)>:.*=> (\d+)kb, p=/;
// The kind of each heap's collection in progress; a full one leaves only what is still referenced.
const GC_START = /GC<(0x[0-9a-f]+)>: START .*=> (EdenCollection|FullCollection)/;
const collecting = new Map();
const fullHeaps = new Map();
const fullHeapKib = () => [...fullHeaps.values()].reduce((sum, kib) => sum + kib, 0);
const jsHeapKib = () => [...heaps.values()].reduce((sum, kib) => sum + kib, 0);
const heapNote = () => (heaps.size === 1 ? '' : ` in ${heaps.size} heaps`);

// Messages from the page, one at a time, each answered once the bench has acted on it.
let onEvent = null;
const collector = createServer((req, res) => {
  let body = '';
  req.on('data', (chunk) => {
    body += chunk;
  });
  req.on('end', async () => {
    const cors = { 'Access-Control-Allow-Origin': '*', 'Content-Type': 'application/json' };
    if (req.method !== 'POST') {
      res.writeHead(204, { ...cors, 'Access-Control-Allow-Methods': 'POST' }).end();
      return;
    }
    let answer = { done: true };
    try {
      answer = (await onEvent?.(JSON.parse(body))) ?? { done: false };
    } catch (error) {
      console.error(`bench: ${error.message}`);
    }
    res.writeHead(200, cors).end(JSON.stringify(answer));
  });
});
await new Promise((resolve) => collector.listen(0, '127.0.0.1', resolve));
const collectorUrl = `http://127.0.0.1:${collector.address().port}`;

const rows = [];
const stepTimes = [];
// Starts in their parts: activation -> source given -> metadata -> playing.
const startTimes = [];
const startParts = (event) => ({
  total: event.activationToPlayingMs,
  toSource: event.activationToSourceMs ?? null,
  toMetadata: event.sourceToMetadataMs ?? null,
  toLoadstart: event.sourceToLoadstartMs ?? null,
  toPlaying: event.metadataToPlayingMs ?? null,
  busy: event.mainThread?.busyMs ?? null,
  calls: event.mainThread?.calls ?? null,
  mutations: event.mainThread?.mutations ?? null,
  timeline: event.mainThread?.timeline ?? null,
  restOfTask: event.mainThread?.taskMs ?? null,
  frame: event.mainThread?.frameMs ?? null,
  painted: event.mainThread?.paintedMs ?? null,
  elementCalls: event.mainThread?.elementCallsMs ?? null,
  longest: event.mainThread?.longestMs ?? null,
});
const describeParts = (parts) =>
  `${parts.total} ms = activation -> source ${parts.toSource ?? '?'} ms, source -> metadata ${parts.toMetadata ?? '?'} ms, metadata -> playing ${parts.toPlaying ?? '?'} ms`;
const describeHeld = (held) =>
  `files made object URLs still alive ${held.filesAlive ?? '?'}, live object URLs ${held.objectUrls}, pending timers ${held.timers}, listeners ${Object.entries(held.listeners)
    .map(([kind, n]) => `${kind} ${n}`)
    .join(', ')} (counted from the first start)`;
const median = (values) => {
  const sorted = values.filter((v) => v !== null).sort((a, b) => a - b);
  return sorted.length > 0 ? sorted[Math.floor(sorted.length / 2)] : null;
};
let replay = null;
// The bare element's starts by the kind of Blob ("memory", "database"), each { total, toMetadata } or { failed }.
let bareStarts = null;
let requestsBeforeBare = null;
const startedAt = Date.now();
try {
  // First run: the list is stored the way the window tests store it.
  const store = runProgram('store', { CONTEXT: context }, [path.join(root, 'native', 'tests', 'app', 'feed_store_selftest.js')], {
    timeoutSeconds: 60,
  });
  const stored = await store.done;
  if (stored.code !== 0 || !stored.report?.result?.stored) throw new Error(`the list was not stored:\n${stored.out}`);

  // Second run: restored, played and stepped through.
  const play = runProgram(
    'play',
    process.env.BENCH_DEBUG ? { COLLECTOR: collectorUrl, VARIANT, DEBUG: true } : { COLLECTOR: collectorUrl, VARIANT },
    [path.join(root, 'native', 'tests', 'app', 'wait.js'), path.join(root, 'native', 'tests', 'app', 'feed_common.js'), path.join(here, 'feed_memory_page.js')],
    {
      timeoutSeconds: 3600,
      extraEnv: { JSC_logGC: '1' },
      onStderr: (line) => {
        const start = GC_START.exec(line);
        if (start) collecting.set(start[1], start[2]);
        const match = GC_LINE.exec(line);
        if (match) {
          heaps.set(match[1], Number(match[2]));
          if (collecting.get(match[1]) === 'FullCollection') fullHeaps.set(match[1], Number(match[2]));
        }
      },
    },
  );
  const appPid = await programPid(play.child);
  const samples = []; // { reached, kib }, through the stepped run
  let sampling = true;
  const sampler = setInterval(() => {
    if (sampling && reached > 0) samples.push({ reached, kib: measurePss(appPid).total });
  }, SAMPLE_MS);
  sampler.unref();
  let player = null;
  let lastIndex = -1; // the slide whose start was counted last
  let lastPlayingAt = null; // the page's clock when that start played
  let pendingActivations = []; // slides made active since that start
  let reached = 0; // the farthest slide number reached (1-based)
  let starts = 0;
  let skipped = 0; // slides the feed passed by itself (a media error moves it on)
  let nextSentAt = 0;
  let replayRequestsBefore = 0;
  let mediaErrors = 0; // error events of the engine's element (a failed open, retried or not)
  let errorsFromDatabase = 0; // of those, opens of a file read from the persistent layer
  let streamed = 0; // starts from the track's address after its copy could not be opened
  // What the page saw go wrong, by slide index: the element's errors (code,
  // copy: memory, persistent or address) and the engine's warnings.
  const trouble = new Map();
  const troubleOf = (index) => trouble.get(index) ?? trouble.set(index, { errors: [], warnings: [] }).get(index);
  const skips = []; // { index, errors, warnings } of each slide passed

  // Under load the program's player name has been seen to leave the bus
  // mid-run: it is looked up again once before a "Next" counts as failed.
  const next = async () => {
    nextSentAt = Date.now();
    const call = () => gdbus(env, ['--dest', player, '--object-path', '/org/mpris/MediaPlayer2', '--method', 'org.mpris.MediaPlayer2.Player.Next']);
    try {
      call();
    } catch (error) {
      console.error(`bench: "Next" failed, looking the player's name up again: ${error.message.split('\n')[0]}`);
      player = await mprisName(env);
      call();
    }
  };

  // A start that does not come is skipped the way a listener would skip it:
  // "Next" once more; the run gives up after a few in a row.
  let timer = null;
  let stuck = 0;
  let stuckInRow = 0;
  const watchdog = () => {
    clearTimeout(timer);
    timer = setTimeout(() => {
      stuck += 1;
      stuckInRow += 1;
      console.error(`bench: no new start within ${STUCK_MS / 1000} s after "Next" (slide ${reached} of ${TRACKS} reached)`);
      if (stuckInRow >= 5) {
        play.child.kill('SIGTERM');
        return;
      }
      watchdog();
      next().catch((error) => console.error(`bench: ${error.message}`));
    }, STUCK_MS);
  };

  onEvent = async (event) => {
    if (event.kind === 'debug') {
      console.log(`${((Date.now() - startedAt) / 1000).toFixed(1)} s`, JSON.stringify(event), `requests ${host.totalRequests()}`);
      return { done: false };
    }
    if (process.env.BENCH_DEBUG) console.log(`${((Date.now() - startedAt) / 1000).toFixed(1)} s event`, JSON.stringify(event));
    if (event.kind === 'bare') {
      bareStarts = event.starts;
      return { done: true };
    }
    if (event.kind !== 'started' && event.kind !== 'playing') return { done: false };
    mediaErrors = Math.max(mediaErrors, event.errors ?? 0);
    errorsFromDatabase = Math.max(errorsFromDatabase, event.errorsFromDatabase ?? 0);
    // What went wrong and the activations come with every event, those of a
    // repeated start too; the activations are kept until the next new start.
    for (const error of event.newErrors ?? []) troubleOf(error.index).errors.push(error);
    for (const warning of event.newWarnings ?? []) troubleOf(warning.index).warnings.push(warning);
    pendingActivations.push(...(event.newActivations ?? []));
    if (event.index === lastIndex) return { done: false }; // the same track again (a stall, a resume)
    if (reached === TRACKS && event.index === 0) {
      clearTimeout(timer);
      sampling = false;
      replay = { ms: event.activationToPlayingMs, requests: host.requests(trackPath(0)) - replayRequestsBefore, id: event.id, parts: startParts(event) };
      // The player rests while the bare element plays the same files.
      // The bare element's own reads of the files are not the player's.
      requestsBeforeBare = context.tracks.map((_, i) => host.requests(trackPath(i)));
      const bare = startTimes.slice(0, BARE).map((t) => ({ url: context.tracks[t.index].audioUrl, id: context.tracks[t.index].id }));
      if (bare.length > 0) gdbus(env, ['--dest', player, '--object-path', '/org/mpris/MediaPlayer2', '--method', 'org.mpris.MediaPlayer2.Player.Pause']);
      return { done: true, bare, dwellMs: DWELL_MS, database: 'zelmor-audio-v1', store: 'blobs' };
    }
    // How the feed came to this slide: the activations since the last start, from that start's "playing".
    const path = pendingActivations.map((a) => `${a.index + 1} at +${lastPlayingAt === null ? '?' : a.at - lastPlayingAt} ms`).join(', ');
    pendingActivations = [];
    lastPlayingAt = event.playingAt ?? null;
    if (lastIndex >= 0 && event.index !== lastIndex + 1) {
      skipped += Math.max(0, event.index - lastIndex - 1);
      for (let index = lastIndex + 1; index < event.index; index++) skips.push({ index, path, ...troubleOf(index) });
    }
    lastIndex = event.index;
    starts += 1;
    if (event.streamed) streamed += 1;
    stuckInRow = 0;
    if (nextSentAt > 0) stepTimes.push(Date.now() - nextSentAt);
    if (event.activationToPlayingMs !== null && event.activationToPlayingMs !== undefined) startTimes.push({ ...startParts(event), fromDatabase: event.fromDatabase, index: event.index });
    player ??= await mprisName(env);
    const number = event.index + 1;
    if (number > reached) {
      reached = number;
      if (number % 25 === 0) console.log(`  slide ${number} reached after ${((Date.now() - startedAt) / 1000).toFixed(0)} s`);
      // A checkpoint the feed passed by itself (a failed track) is taken at the next start.
      const checkpoint = CHECKPOINTS.find((c) => c <= number && !rows.some((row) => row.checkpoint === c));
      if (checkpoint !== undefined) {
        await sleep(SETTLE_MS);
        const pss = measurePss(appPid);
        rows.push({ checkpoint, tracks: number, pss, jsHeap: jsHeapKib(), fullHeap: fullHeapKib(), dom: event.dom, slides: event.slides, cards: event.cards, held: event.held });
        console.log(
          `after ${String(number).padStart(3)} tracks: PSS ${mib(pss.total)} MiB (${pss.parts.map((p) => `${p.name} ${mib(p.kib)}`).join(', ')}); ` +
            `JS heap ${mib(jsHeapKib())} MiB${heapNote()} (after the last full collection ${mib(fullHeapKib())} MiB); DOM nodes ${event.dom} (${event.slides} slides, ${event.cards} full cards); ` +
            `media errors ${event.errors ?? 0}, slides passed by the feed itself ${skipped}`,
        );
        if (event.held) console.log(`  held by the page: ${describeHeld(event.held)}`);
      }
    }
    await sleep(DWELL_MS);
    if (reached === TRACKS) replayRequestsBefore = host.requests(trackPath(0));
    watchdog();
    await next();
    return { done: false };
  };

  const finished = await play.done;
  clearTimeout(timer);
  clearInterval(sampler);
  if (!finished.report?.ok) console.error(`bench: the program ended without success:\n${finished.out.slice(-2000)}`);
  else if (finished.report.result?.error) console.error(`bench: the page gave up: ${finished.report.result.error}`);

  console.log('');
  console.log(`feed memory bench: ${TRACKS} distinct tracks of ${(host.size(FILE) / 1e6).toFixed(1)} MB, stepped by MPRIS "Next" after ${DWELL_MS} ms of play; ${((Date.now() - startedAt) / 1000).toFixed(0)} s`);
  console.log(`starts counted: ${starts}; slides passed by the feed itself (after a media error) or skipped: ${skipped}; starts that did not come within ${STUCK_MS / 1000} s: ${stuck}`);
  const describeTrouble = ({ errors, warnings }) => {
    const codes = errors.map((e) => `code ${e.code} on the ${e.copy} copy${e.message ? ` (${e.message.slice(0, 60)})` : ''}`);
    return `media errors ${codes.length > 0 ? codes.join('; ') : 'none'}; engine: ${warnings.length > 0 ? warnings.map((w) => w.text).join(' | ') : 'no warning'}`;
  };
  for (const skip of skips) {
    const fellBack = skip.warnings.some((w) => w.text.includes('playing from the address')) || skip.errors.some((e) => e.copy === 'address');
    // The feed may have moved on from the slide before, which had started: what went wrong there.
    const before = troubleOf(skip.index - 1);
    console.log(
      `  slide ${skip.index + 1} passed: ${describeTrouble(skip)}; fall-back to the address ${fellBack ? 'tried' : 'not tried'}; ` +
        `slides made active since the start before: ${skip.path || 'none seen'}; the slide before it (${skip.index}): ${describeTrouble(before)}`,
    );
  }
  console.log(`starts streamed from the track's address (its copy could not be opened, or its download failed): ${streamed}`);
  console.log(`media errors of the engine's element (failed opens, whether or not opened again): ${mediaErrors}, of which ${errorsFromDatabase} opening a file read from the persistent layer`);
  if (stepTimes.length > 0) {
    const sorted = [...stepTimes].sort((a, b) => a - b);
    console.log(`"Next" -> audio start: median ${sorted[Math.floor(sorted.length / 2)]} ms, max ${sorted.at(-1)} ms (${sorted.length} steps)`);
  }
  for (const [label, group] of [
    ['file read from the persistent layer', startTimes.filter((t) => t.fromDatabase)],
    ['file held in memory', startTimes.filter((t) => !t.fromDatabase)],
  ]) {
    if (group.length === 0) continue;
    const parts = ['total', 'toSource', 'toMetadata', 'toPlaying'].map((key) => median(group.map((t) => t[key])));
    console.log(`activation -> audio start of the stepped tracks, ${label} (median of each part, ${group.length} starts): ${describeParts({ total: parts[0], toSource: parts[1], toMetadata: parts[2], toPlaying: parts[3] })}`);
  }
  if (bareStarts) {
    const mine = startTimes.slice(0, BARE);
    const playerParts = ['total', 'toSource', 'toMetadata', 'toPlaying'].map((key) => median(mine.map((t) => t[key])));
    console.log('');
    console.log(`start, player (variant ${VARIANT}) and bare element, the same ${mine.length} files in the same window (medians; parts are medians of each part):`);
    console.log(`  player, activation -> audio start (${mine.length} starts, ${mine.filter((t) => t.fromDatabase).length} from the persistent layer): ${describeParts({ total: playerParts[0], toSource: playerParts[1], toMetadata: playerParts[2], toPlaying: playerParts[3] })}`);
    console.log(`  of the player's source -> metadata, source -> the element's "loadstart" reaching the page: ${median(mine.map((t) => t.toLoadstart)) ?? '?'} ms (median)`);
    console.log(`  after the source is set: the rest of that task ${median(mine.map((t) => t.restOfTask)) ?? '?'} ms (of it inside the element's load() and play() ${median(mine.map((t) => (t.elementCalls === null ? null : Math.round(t.elementCalls)))) ?? '?'} ms), the next frame's animation callbacks ${median(mine.map((t) => t.frame)) ?? '?'} ms, that frame painted ${median(mine.map((t) => t.painted)) ?? '?'} ms (medians, from the source)`);
    if (VARIANT === 'probe') {
      const busy = median(mine.map((t) => t.busy));
      const longest = median(mine.map((t) => t.longest));
      console.log(`  main thread between source and metadata: busy with other work ${busy ?? '?'} ms (median), longest single task ${longest ?? '?'} ms (median)`);
      const names = [...new Set(mine.flatMap((t) => Object.keys(t.calls ?? {})))];
      const inCalls = names.map((name) => `${name} ${median(mine.map((t) => t.calls?.[name] ?? 0))} ms`);
      console.log(`  of it inside the page's calls (median per start): ${inCalls.join(', ') || 'none'}; DOM changes ${median(mine.map((t) => t.mutations))} (median)`);
      // Three starts near the median, each as a timeline from its source (ms): the main thread's gaps and the DOM's changes.
      const byTotal = [...mine].filter((t) => t.timeline).sort((a, b) => a.toMetadata - b.toMetadata);
      const middle = Math.floor(byTotal.length / 2);
      for (const t of byTotal.slice(Math.max(0, middle - 1), middle + 2)) console.log(`    a start, source -> metadata ${t.toMetadata} ms: ${t.timeline.join(', ')}`);
    }
    const bareTotals = {};
    for (const [kind, label] of [
      ['memory', 'bytes held in memory'],
      ['database', "Blobs read from the player's persistent layer"],
      ['routed', 'bytes held in memory, heard through a Web Audio source node and analyser as the player is'],
      ['switched', 'the same, each file given while the one before still plays, as on a slide change'],
      ['pieces', "bytes held in memory as a Blob of the response stream's pieces"],
    ]) {
      if (!bareStarts[kind]) continue;
      const played = bareStarts[kind].filter((t) => t.failed === undefined);
      const failed = bareStarts[kind].filter((t) => t.failed !== undefined);
      bareTotals[kind] = median(played.map((t) => t.total));
      const toMetadata = median(played.map((t) => t.toMetadata));
      const toPlaying = median(played.filter((t) => t.toMetadata !== null).map((t) => t.total - t.toMetadata));
      const frame = `; after the source, the next frame's animation callbacks ${median(played.map((t) => t.frameMs ?? null)) ?? '?'} ms, that frame painted ${median(played.map((t) => t.paintedMs ?? null)) ?? '?'} ms (medians)`;
      const busy = VARIANT === 'probe' ? `; main thread busy with other work ${median(played.map((t) => t.busy)) ?? '?'} ms, longest task ${median(played.map((t) => t.longest)) ?? '?'} ms (medians)` : '';
      const sample = VARIANT === 'probe' ? [...played].filter((t) => t.timeline).sort((a, b) => a.total - b.total)[Math.floor(played.length / 2)] : undefined;
      console.log(
        `  bare element, ${label}, object URL made -> audio start (${played.length} starts${failed.length > 0 ? `, ${failed.length} failed: ${failed.map((t) => t.failed).join(', ')}` : ''}): ` +
          `${bareTotals[kind] ?? '?'} ms = object URL -> metadata ${toMetadata ?? '?'} ms, metadata -> playing ${toPlaying ?? '?'} ms${frame}${busy}`,
      );
      if (sample) console.log(`    a start, ${sample.total} ms: ${sample.timeline.join(', ')}`);
    }
    if (playerParts[0] !== null && bareTotals.memory) console.log(`  ratio player / bare element from memory: ${(playerParts[0] / bareTotals.memory).toFixed(2)} (target: at most 1.2)`);
    if (playerParts[0] !== null && bareTotals.routed) console.log(`  ratio player / bare element from memory through Web Audio: ${(playerParts[0] / bareTotals.routed).toFixed(2)}`);
    if (playerParts[0] !== null && bareTotals.switched) console.log(`  ratio player / bare element through Web Audio, switched while playing: ${(playerParts[0] / bareTotals.switched).toFixed(2)}`);
  } else if (BARE > 0) {
    console.log('bare element: not run (the replay was not reached)');
  }
  // The samples taken while the slides near a checkpoint played: their median, least and most.
  const around = (tracks) => {
    const near = samples.filter((sample) => Math.abs(sample.reached - tracks) <= SAMPLE_SPAN).map((sample) => sample.kib);
    if (near.length === 0) return null;
    return { median: median(near), least: Math.min(...near), most: Math.max(...near), count: near.length };
  };
  for (const row of rows) row.around = around(row.tracks);
  const first = rows[0];
  const signed = (kib) => `${kib >= 0 ? '+' : ''}${mib(kib)}`;
  for (const row of rows) {
    const growth = first ? ` (${signed(row.pss.total - first.pss.total)} MiB)` : '';
    const near = row.around
      ? `; median of ${row.around.count} samples within ${SAMPLE_SPAN} slides ${mib(row.around.median)} MiB${first?.around ? ` (${signed(row.around.median - first.around.median)} MiB)` : ''}, ${mib(row.around.least)}-${mib(row.around.most)}`
      : '';
    console.log(`  ${String(row.tracks).padStart(3)} tracks: PSS ${mib(row.pss.total).padStart(7)} MiB${growth}${near}; JS heap ${mib(row.jsHeap)} MiB (full collection ${mib(row.fullHeap)} MiB); DOM nodes ${row.dom}${row.held ? `; ${describeHeld(row.held)}` : ''}`);
  }
  const fetchedTwice = context.tracks.map((_, i) => i).filter((i) => (requestsBeforeBare?.[i] ?? host.requests(trackPath(i))) > 1);
  console.log(`tracks fetched more than once from the content host: ${fetchedTwice.length}${fetchedTwice.length > 0 ? ` (slides ${fetchedTwice.map((i) => i + 1).join(', ')})` : ''}`);
  if (replay) {
    console.log(`replay of the first track (evicted): activation -> audio start ${replay.ms} ms; requests to the content host for it: ${replay.requests}`);
    console.log(`  replay in its parts: ${describeParts(replay.parts)}`);
  } else {
    console.log('replay of the first track: not reached');
  }
  const last = rows.at(-1);
  if (first && last && last !== first) {
    const verdict = (from, to) => (from === undefined || to === undefined ? 'not measured' : (to - from) / 1024 <= 150 ? 'met' : 'MISSED');
    const replayOk = replay !== null && replay.requests === 0 && replay.ms !== null && replay.ms <= 100;
    console.log(
      `target: PSS after ${last.tracks} within 150 MiB of after ${first.tracks}: ${verdict(first.pss.total, last.pss.total)} by the checkpoints' readings, ` +
        `${verdict(first.around?.median, last.around?.median)} by the medians around them; replay without a request within 100 ms: ${replayOk ? 'met' : 'MISSED'}`,
    );
  }
} finally {
  collector.close();
  await host.close();
  bus.stop();
  // A web process still ending may write its shader cache a moment longer;
  // a failure here must not lose the figures printed above.
  try {
    rmSync(base, { recursive: true, force: true, maxRetries: 10, retryDelay: 500 });
  } catch (error) {
    console.error(`bench: ${base} was not removed: ${error.message}`);
  }
}
