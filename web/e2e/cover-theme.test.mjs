// Cover themes measured in a real browser: the slide-theme module, bundled
// for the page, reads covers served on loopback by hosts with and without
// cross-origin permission.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { deflateSync } from 'node:zlib';
import { build } from 'esbuild';
import { launchBrowser, repoRoot, startServer } from './harness.mjs';

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

/** A size × size RGB PNG; `colourAt(x, y)` gives [r, g, b]. */
function png(size, colourAt) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0);
  ihdr.writeUInt32BE(size, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 2; // truecolour
  const rows = [];
  for (let y = 0; y < size; y++) {
    const row = Buffer.alloc(1 + size * 3); // filter byte 0
    for (let x = 0; x < size; x++) row.set(colourAt(x, y), 1 + x * 3);
    rows.push(row);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(Buffer.concat(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

let dir;
let page;
let browser;
const servers = [];
const requests = new Map();

function counting(req) {
  const key = new URL(req.url, 'http://x').pathname;
  requests.set(key, (requests.get(key) ?? 0) + 1);
  return false;
}

let pageHost;
let openHost;
let closedHost;

before(async () => {
  dir = mkdtempSync(path.join(tmpdir(), 'pavix-cover-'));
  const covers = {
    'red.png': png(40, () => [230, 20, 20]),
    // Mostly green with a grey frame: the frame does not count.
    'green.png': png(48, (x, y) => (x < 6 || y < 6 ? [120, 120, 120] : [22, 163, 74])),
    'orange.png': png(16, () => [234, 88, 12]),
    'grey.png': png(32, (x) => [40 + x * 5, 40 + x * 5, 40 + x * 5]),
    'black.png': png(32, () => [20, 0, 0]),
    'cyan.png': png(32, () => [8, 145, 178]),
  };
  for (const [name, bytes] of Object.entries(covers)) writeFileSync(path.join(dir, name), bytes);

  const bundle = await build({
    entryPoints: [path.join(repoRoot, 'web', 'player', 'themes.ts')],
    bundle: true,
    format: 'iife',
    globalName: 'PavixThemes',
    platform: 'browser',
    target: 'es2020',
    write: false,
  });
  writeFileSync(path.join(dir, 'themes.js'), bundle.outputFiles[0].text);
  writeFileSync(path.join(dir, 'index.html'), '<!doctype html><meta charset="utf-8"><script src="/themes.js"></script><p>cover themes</p>');

  const noStore = { 'Cache-Control': 'no-store' };
  const pageServer = await startServer({ root: dir, headers: noStore });
  const openServer = await startServer({ root: dir, handler: counting, headers: { ...noStore, 'Access-Control-Allow-Origin': '*' } });
  const closedServer = await startServer({ root: dir, handler: counting, headers: noStore });
  servers.push(pageServer, openServer, closedServer);
  pageHost = pageServer.baseUrl;
  openHost = openServer.baseUrl;
  closedHost = closedServer.baseUrl;

  browser = await launchBrowser();
  page = await browser.context.newPage();
  await page.goto(`${pageHost}/index.html`);
  await page.waitForFunction(() => typeof window.PavixThemes?.coverThemeIndex === 'function', null, { timeout: 30_000 });
});

after(async () => {
  await browser?.context.close();
  for (const server of servers) await server.close();
  if (browser) rmSync(browser.userDataDir, { recursive: true, force: true });
  if (dir) rmSync(dir, { recursive: true, force: true });
});

const measure = (url) => page.evaluate((u) => window.PavixThemes.coverThemeIndex(u), url);

test('a coloured cover gives the theme nearest to its hue', async () => {
  const cases = [
    ['red.png', 5],
    ['green.png', 7],
    ['orange.png', 6],
    ['cyan.png', 8],
  ];
  for (const [name, expected] of cases) {
    assert.equal(await measure(`${openHost}/${name}`), expected, name);
  }
});

test('a grey or nearly black cover gives none', async () => {
  assert.equal(await measure(`${openHost}/grey.png`), null);
  assert.equal(await measure(`${openHost}/black.png`), null);
});

test('a host without cross-origin permission gives none, once per URL, and the slide keeps its hash theme', async () => {
  // The same covers are measurable from a host that allows reading them.
  for (const [name, expected] of [['red.png', 5], ['green.png', 7]]) {
    const path = `/${name}`;
    requests.delete(path);
    const seen = await page.evaluate(async (u) => {
      const { coverThemeIndex, cachedCoverThemeIndex, trackTheme, hashThemeIndex, slideThemes } = window.PavixThemes;
      const first = await coverThemeIndex(u);
      const again = await coverThemeIndex(u);
      const track = { id: 'closed-cover', title: 'Song', artist: 'Band', thumbnailUrl: u };
      return {
        first,
        again,
        cached: cachedCoverThemeIndex(u),
        themeUsed: trackTheme(track, '#ffffff', first).accent,
        hashTheme: slideThemes[hashThemeIndex(track)].accent,
      };
    }, `${closedHost}${path}`);
    assert.deepEqual([seen.first, seen.again, seen.cached], [null, null, null], name);
    assert.equal(requests.get(path), 1, `${name}: asked once, then answered from the cache`);
    assert.equal(seen.themeUsed, seen.hashTheme, name);
    assert.equal(await measure(`${openHost}/${name}?open`), expected, name);
  }
});

test('an image that does not load gives none', async () => {
  assert.equal(await measure(`${openHost}/missing.png`), null);
  assert.equal(await measure(`${openHost}/index.html`), null);
});

test('one URL is measured once per page', async () => {
  const url = `${openHost}/orange.png?once`;
  requests.delete('/orange.png');
  const answers = await page.evaluate(async (u) => {
    const { coverThemeIndex, cachedCoverThemeIndex } = window.PavixThemes;
    const before = cachedCoverThemeIndex(u);
    const [a, b] = await Promise.all([coverThemeIndex(u), coverThemeIndex(u)]);
    const c = await coverThemeIndex(u);
    return { before: before === undefined ? 'unknown' : before, a, b, c, cached: cachedCoverThemeIndex(u) };
  }, url);
  assert.deepEqual(answers, { before: 'unknown', a: 6, b: 6, c: 6, cached: 6 });
  assert.equal(requests.get('/orange.png'), 1);

  // A failed measurement is kept as well.
  requests.delete('/missing-once.png');
  const failed = await page.evaluate(async (u) => {
    const { coverThemeIndex, cachedCoverThemeIndex } = window.PavixThemes;
    await coverThemeIndex(u);
    await coverThemeIndex(u);
    return cachedCoverThemeIndex(u);
  }, `${openHost}/missing-once.png`);
  assert.equal(failed, null);
  assert.equal(requests.get('/missing-once.png'), 1);
});
