// Loopback stand-in for the catalog content host: serves audio generated
// with sox at start-up, with or without a content length, optionally slowly,
// and counts the requests per path so tests can assert that none was made.
//
//   GET /audio/<name>    the file with Content-Length (one byte range asked
//                        for is answered 206, as under /copy and /distinct)
//   GET /chunked/<name>  the file in chunked encoding (no Content-Length)
//   GET /slow/<name>     chunked and throttled (64 KiB every 50 ms)
//   GET /throttled/<name> with Content-Length, throttled the same way
//   GET /nocors/<name>   the file with Content-Length but no CORS header: a
//                        page's fetch of it fails, a media element plays it
//   GET /copy/<key>/<name> the file with Content-Length under an address of
//                        its own per key (many distinct tracks, one file)
//   GET /tiktok/<slug>/<id>.mp4 a short generated video (WebM; 10 fps,
//                        90x160) at every item path of the video channels:
//                        20 s long, 1 s when the slug begins with "short-";
//                        "/tiktok/missing-<...>" answers 404
//   GET /distinct/<n>/<name> like /copy, but the bytes differ per n (its
//                        first samples carry n), so every n is a file of its own
//   GET /stall/<key>/<name> the headers (with Content-Length) and the first
//                        200 kB of the file, then nothing more: the answer
//                        stays open until the client goes away
//   anything else        404
//
// Started with `refuse: true` (--refuse) it stands for a host that cannot be
// reached: every request is counted and its connection dropped without an
// answer, except GET /__requests, which answers {"total": N} (the requests
// counted so far) so that a page under test can watch the count.
//
// Started with `data` (--data DIR: a folder holding music/*.json catalogs and
// channels/*.json channel files) it is also the host of those files' media:
// every audioUrl, videoUrl and coverUrl they name is served under its path,
// made with GStreamer the first time it is asked for and kept in `cacheDir`
// (--cache DIR; a temporary folder otherwise):
//   .mp3 a sine tone (the Hz of a "Test Tone N Hz" title) as long as the
//        entry's durationSec (30 s when unknown); .webm/.mp4 a short video with
//        sound (WebM, sent as video/webm); .jpg a 480x480 cover. Any /covers/<folder>/<name>.jpg is
//        served too (thumbnails of the local search index).
// These answers carry the content type a real host sends, Accept-Ranges and
// 206 answers to a Range request.
//
// Run alone: node tests/fakes/content-host.mjs [--port N] [--refuse] [--data DIR [--cache DIR] [--prepare]]  (prints its base URL)
import { createServer } from 'node:http';
import { createReadStream } from 'node:fs';
import { execFile, execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, renameSync, rmSync, statSync } from 'node:fs';
import { createHash } from 'node:crypto';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { sendSlices } from './slow-send.mjs';

/**
 * The generated files: format, length and sound (a 440 Hz sine unless told).
 * "big.wav" is 30 s of 44.1 kHz stereo 16-bit PCM, a little over 5 MB;
 * "noise.wav" is pink noise, which fills a whole spectrum.
 */
const FILES = {
  'big.wav': { rate: 44100, channels: 2, bits: 16, seconds: 30 },
  'three-minutes.wav': { rate: 8000, channels: 1, bits: 8, seconds: 180 },
  'a.wav': { rate: 8000, channels: 1, bits: 16, seconds: 20 },
  'b.wav': { rate: 8000, channels: 1, bits: 16, seconds: 20 },
  'c.wav': { rate: 8000, channels: 1, bits: 16, seconds: 20 },
  'd.wav': { rate: 8000, channels: 1, bits: 16, seconds: 20 },
  'e.wav': { rate: 8000, channels: 1, bits: 16, seconds: 20 },
  'short.wav': { rate: 8000, channels: 1, bits: 16, seconds: 1 },
  'noise.wav': { rate: 44100, channels: 1, bits: 16, seconds: 30, sound: ['pinknoise', 'vol', '0.5'] },
};

const SLOW_CHUNK = 64 * 1024;
/** How much of its body a stalling answer sends before it stops. */
const STALL_AFTER_BYTES = 200 * 1024;
const SLOW_INTERVAL_MS = 50;

/** Videos made with GStreamer (VP8 in WebM), by length in seconds. */
const VIDEOS = { 1: 'clip-1s.webm', 20: 'clip-20s.webm' };

function generateVideos(dir) {
  const videos = {};
  for (const [seconds, name] of Object.entries(VIDEOS)) {
    const file = path.join(dir, name);
    execFileSync('gst-launch-1.0', [
      '-q', 'videotestsrc', `num-buffers=${Number(seconds) * 10}`, 'pattern=ball', '!',
      'video/x-raw,width=90,height=160,framerate=10/1', '!', 'vp8enc', 'deadline=1', '!', 'webmmux', '!',
      'filesink', `location=${file}`,
    ]);
    videos[seconds] = readFileSync(file);
  }
  return videos;
}

const TIKTOK_PATH = /^\/tiktok\/([a-z0-9-]+)\/(\d+)\.mp4$/;

function generate(dir) {
  const files = {};
  for (const [name, spec] of Object.entries(FILES)) {
    const file = path.join(dir, name);
    execFileSync('sox', [
      '-n', '-r', String(spec.rate), '-c', String(spec.channels), '-b', String(spec.bits),
      file, 'synth', String(spec.seconds), ...(spec.sound ?? ['sine', '440', 'vol', '0.1']),
    ]);
    files[name] = readFileSync(file);
  }
  return files;
}

// Canonical WAV files from sox: the samples begin after a 44-byte header.
const WAV_DATA_OFFSET = 44;

/** A copy of the file whose first sample bytes spell the key: a file of its own per key. */
function stamped(file, key) {
  const copy = Buffer.from(file);
  copy.write(`pavix:${key};`.slice(0, 64), Math.min(WAV_DATA_OFFSET, copy.length), 'latin1');
  return copy;
}

// Media of the catalogs and channel files: path -> what to make.
const MEDIA_TYPES = { '.mp3': 'audio/mpeg', '.webm': 'video/webm', '.mp4': 'video/mp4', '.jpg': 'image/jpeg' };
const DEFAULT_SECONDS = 30;
const VIDEO_SECONDS = 12;
const COVER_PATTERNS = ['ball', 'circular', 'gradient', 'smpte', 'pinwheel', 'spokes', 'bar', 'colors'];

function mediaPath(value) {
  if (typeof value !== 'string' || value === '') return null;
  try {
    const { pathname } = new URL(value);
    return MEDIA_TYPES[path.extname(pathname).toLowerCase()] ? decodeURIComponent(pathname) : null;
  } catch {
    return null;
  }
}

function readJsonFiles(dir) {
  if (!existsSync(dir)) return [];
  return readdirSync(dir)
    .filter((name) => name.endsWith('.json'))
    .map((name) => {
      try {
        return JSON.parse(readFileSync(path.join(dir, name), 'utf8'));
      } catch {
        return null;
      }
    })
    .filter(Boolean);
}

/** The media named by the catalogs and channel files under `dataDir`. */
export function mediaIndex(dataDir) {
  const index = new Map();
  const add = (url, spec) => {
    const at = mediaPath(url);
    if (at && !index.has(at)) index.set(at, spec);
  };
  for (const catalog of readJsonFiles(path.join(dataDir, 'music'))) {
    for (const track of catalog.tracks ?? []) {
      const hz = Number(/(\d+)\s*Hz/.exec(track.title ?? '')?.[1] ?? 0) || 200 + (hash(track.id) % 400);
      const seconds = Number(track.durationSec) > 0 ? Number(track.durationSec) : DEFAULT_SECONDS;
      add(track.audioUrl, { hz, seconds });
      add(track.coverUrl, {});
    }
  }
  for (const channel of readJsonFiles(path.join(dataDir, 'channels'))) {
    for (const item of channel.items ?? []) {
      add(item.videoUrl, { hz: 200 + (hash(item.id) % 400), seconds: VIDEO_SECONDS });
      add(item.coverUrl, {});
    }
  }
  return index;
}

function hash(text) {
  return createHash('sha256').update(String(text)).digest().readUInt32BE(0);
}

/** The gst-launch-1.0 arguments that write the media of `at` into `file`. */
function pipeline(at, spec, file) {
  const ext = path.extname(at).toLowerCase();
  const seed = hash(at);
  const sink = ['!', 'filesink', `location=${file}`];
  const tone = (hz, seconds, rate) => [
    'audiotestsrc', 'wave=sine', `freq=${hz}`, 'volume=0.2', 'samplesperbuffer=1024',
    `num-buffers=${Math.ceil((seconds * rate) / 1024)}`, '!', `audio/x-raw,rate=${rate},channels=1`, '!', 'audioconvert',
  ];
  if (ext === '.mp3') {
    return [...tone(spec.hz, spec.seconds, 22050), '!', 'lamemp3enc', 'target=bitrate', 'bitrate=64', ...sink];
  }
  if (ext === '.jpg') {
    return [
      'videotestsrc', `pattern=${COVER_PATTERNS[seed % COVER_PATTERNS.length]}`, `foreground-color=${0xff000000 + (seed & 0xffffff)}`,
      'num-buffers=1', '!', 'video/x-raw,width=480,height=480', '!', 'videoconvert', '!', 'jpegenc', ...sink,
    ];
  }
  const frames = spec.seconds * 30;
  const video = ['videotestsrc', `pattern=${COVER_PATTERNS[seed % COVER_PATTERNS.length]}`, `num-buffers=${frames}`, '!',
    'video/x-raw,width=360,height=640,framerate=30/1', '!', 'videoconvert'];
  // Videos are VP8 and Vorbis in WebM whatever the address's extension (no
  // H.264 encoder is at hand); they go out as video/webm.
  return ['webmmux', 'name=mux', ...sink, ...video, '!', 'vp8enc', 'deadline=1', '!', 'mux.',
    ...tone(spec.hz, spec.seconds, 44100), '!', 'vorbisenc', '!', 'mux.'];
}

/** Makes media on first use and keeps them in `dir`; one making per path at a time. */
function mediaMaker(dir) {
  mkdirSync(dir, { recursive: true });
  const pending = new Map();
  return (at, spec) => {
    const file = path.join(dir, `${createHash('sha256').update(`${at} ${JSON.stringify(spec)} webm`).digest('hex').slice(0, 24)}${path.extname(at)}`);
    if (existsSync(file)) return Promise.resolve(file);
    if (!pending.has(file)) {
      const partial = `${file}.${process.pid}.part`;
      const made = new Promise((resolve, reject) => {
        execFile('gst-launch-1.0', ['-q', ...pipeline(at, spec, partial)], { timeout: 120_000 }, (error) => {
          if (error) {
            rmSync(partial, { force: true });
            reject(error);
            return;
          }
          renameSync(partial, file);
          resolve(file);
        });
      }).finally(() => pending.delete(file));
      pending.set(file, made);
    }
    return pending.get(file);
  };
}

/** Answers a GET or HEAD of a file, honouring one byte range. */
function sendFile(req, res, file, type) {
  const headers = { 'Access-Control-Allow-Origin': '*', 'Content-Type': type, 'Cache-Control': 'public, max-age=3600' };
  sendRange(req, res, statSync(file).size, headers, (start, end) => createReadStream(file, { start, end }).pipe(res));
}

/**
 * Answers with `size` bytes, or the one byte range asked for (206), as a
 * real host does: the media element asks for a range when it streams a file
 * and takes a 200 answer to it for a failure. `send` writes bytes start..end.
 */
function sendRange(req, res, size, baseHeaders, send) {
  const headers = { ...baseHeaders, 'Accept-Ranges': 'bytes' };
  const range = /^bytes=(\d*)-(\d*)$/.exec(req.headers.range ?? '');
  let start = 0;
  let end = size - 1;
  let status = 200;
  if (range && (range[1] !== '' || range[2] !== '')) {
    if (range[1] === '') {
      start = Math.max(0, size - Number(range[2]));
    } else {
      start = Number(range[1]);
      end = range[2] === '' ? size - 1 : Math.min(Number(range[2]), size - 1);
    }
    if (start > end || start >= size) {
      res.writeHead(416, { ...headers, 'Content-Range': `bytes */${size}` }).end();
      return;
    }
    status = 206;
    headers['Content-Range'] = `bytes ${start}-${end}/${size}`;
  }
  res.writeHead(status, { ...headers, 'Content-Length': end - start + 1 });
  if (req.method === 'HEAD' || size === 0) {
    res.end();
    return;
  }
  send(start, end);
}

/** Starts the host; `data` and `cacheDir` make it the catalogs' media host as well (see above). */
export async function startContentHost({ port = 0, refuse = false, data, cacheDir } = {}) {
  const dir = mkdtempSync(path.join(tmpdir(), 'pavix-content-'));
  const files = generate(dir);
  // Made on the first video request: most users of this host never ask for one.
  let videos;
  const media = data ? mediaIndex(data) : new Map();
  const make = data ? mediaMaker(cacheDir ?? path.join(dir, 'media')) : null;
  const counts = new Map();
  const times = new Map();
  const outcomes = new Map();
  const timers = new Set();

  const server = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    if (refuse && url.pathname === '/__requests') {
      const total = [...counts.values()].reduce((sum, n) => sum + n, 0);
      res.writeHead(200, { 'Access-Control-Allow-Origin': '*', 'Content-Type': 'application/json', 'Cache-Control': 'no-store' });
      res.end(JSON.stringify({ total }));
      return;
    }
    counts.set(url.pathname, (counts.get(url.pathname) ?? 0) + 1);
    if (!times.has(url.pathname)) times.set(url.pathname, Date.now());
    res.on('close', () => {
      const seen = outcomes.get(url.pathname) ?? [];
      seen.push(res.writableFinished ? 'complete' : 'aborted');
      outcomes.set(url.pathname, seen);
    });
    if (refuse) {
      req.socket.destroy();
      return;
    }
    const cors = { 'Access-Control-Allow-Origin': '*' };
    if (req.method === 'OPTIONS') {
      res.writeHead(204, { ...cors, 'Access-Control-Allow-Methods': 'GET' }).end();
      return;
    }
    if (make && (req.method === 'GET' || req.method === 'HEAD')) {
      let at;
      try {
        at = decodeURIComponent(url.pathname);
      } catch {
        at = '';
      }
      const spec = media.get(at) ?? (/^\/covers\/[\w.-]+\/[\w.-]+\.jpg$/.test(at) ? {} : undefined);
      if (spec) {
        make(at, spec).then(
          (file) => sendFile(req, res, file, path.extname(at).toLowerCase() === '.mp4' ? 'video/webm' : MEDIA_TYPES[path.extname(at).toLowerCase()]),
          () => res.writeHead(500, cors).end(),
        );
        return;
      }
    }
    const video = TIKTOK_PATH.exec(url.pathname);
    if (req.method === 'GET' && video && !video[1].startsWith('missing-')) {
      videos ??= generateVideos(dir);
      const body = videos[video[1].startsWith('short-') ? 1 : 20];
      res.writeHead(200, { ...cors, 'Content-Type': 'video/webm', 'Cache-Control': 'no-store', 'Content-Length': body.length });
      res.end(body);
      return;
    }
    const parts = url.pathname.split('/');
    const [, mode] = parts;
    const keyed = mode === 'copy' || mode === 'distinct' || mode === 'stall';
    const name = keyed && parts.length === 4 ? parts[3] : parts[2];
    const file = name ? files[name] : undefined;
    const body = file && mode === 'distinct' ? stamped(file, parts[2]) : file;
    if (req.method !== 'GET' || !body || !['audio', 'chunked', 'slow', 'throttled', 'nocors', 'copy', 'distinct', 'stall'].includes(mode)) {
      res.writeHead(404, cors).end();
      return;
    }
    const headers = { ...cors, 'Content-Type': 'audio/wav', 'Cache-Control': 'no-store' };
    if (mode === 'nocors') {
      res.writeHead(200, { 'Content-Type': 'audio/wav', 'Cache-Control': 'no-store', 'Content-Length': body.length });
      res.end(body);
      return;
    }
    if (mode === 'stall') {
      res.writeHead(200, { ...headers, 'Content-Length': body.length });
      res.write(body.subarray(0, Math.min(STALL_AFTER_BYTES, body.length - 1)));
      return;
    }
    if (mode === 'audio' || keyed) {
      sendRange(req, res, body.length, headers, (start, end) => res.end(body.subarray(start, end + 1)));
      return;
    }
    // Without a length Node sends the body chunked.
    res.writeHead(200, mode === 'throttled' ? { ...headers, 'Content-Length': body.length } : headers);
    if (mode === 'chunked') {
      for (let at = 0; at < body.length; at += SLOW_CHUNK) res.write(body.subarray(at, at + SLOW_CHUNK));
      res.end();
      return;
    }
    sendSlices(res, body, SLOW_CHUNK, SLOW_INTERVAL_MS, timers);
  });

  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  const address = server.address();
  return {
    baseUrl: `http://127.0.0.1:${address.port}`,
    /** The media paths of the catalogs and channel files it serves. */
    mediaPaths: () => [...media.keys()],
    /** Makes every catalog medium now (so that the first plays need not wait). */
    prepare: async () => {
      const queue = [...media];
      const worker = async () => {
        for (let next = queue.shift(); next; next = queue.shift()) await make?.(next[0], next[1]).catch(() => {});
      };
      await Promise.all([worker(), worker()]);
    },
    /** Size in bytes of a generated file. */
    size: (name) => files[name]?.length ?? 0,
    /** Requests seen for a path (e.g. "/audio/a.wav"). */
    requests: (pathname) => counts.get(pathname) ?? 0,
    /** Requests seen for every path together. */
    totalRequests: () => [...counts.values()].reduce((sum, n) => sum + n, 0),
    /** Date.now() of the first request for a path since the last reset, or undefined. */
    firstRequestAt: (pathname) => times.get(pathname),
    /**
     * How each finished answer for a path ended, in order: "complete" when the
     * whole body went out, "aborted" when the client went away first.
     */
    outcomes: (pathname) => (outcomes.get(pathname) ?? []).slice(),
    resetCounts: () => {
      counts.clear();
      times.clear();
      outcomes.clear();
    },
    close: async () => {
      for (const timer of timers) clearInterval(timer);
      server.closeAllConnections?.();
      await new Promise((resolve) => server.close(resolve));
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

if (process.argv[1] && fileURLToPath(import.meta.url) === path.resolve(process.argv[1])) {
  const portArg = process.argv.indexOf('--port');
  const port = portArg > 0 ? Number(process.argv[portArg + 1]) : 0;
  const option = (name) => {
    const at = process.argv.indexOf(name);
    return at > 0 ? process.argv[at + 1] : undefined;
  };
  const host = await startContentHost({ port, refuse: process.argv.includes('--refuse'), data: option('--data'), cacheDir: option('--cache') });
  console.log(host.baseUrl);
  // --prepare: make every catalog medium now, in the background.
  if (process.argv.includes('--prepare')) void host.prepare();
  const stop = () => host.close().then(() => process.exit(0));
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

