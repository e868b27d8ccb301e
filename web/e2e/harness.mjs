// Shared helpers of the browser tests: headless Debian Chromium through
// playwright-core, the built export served by the native server, and small
// static servers on loopback for fixtures and stand-in hosts.
import { after, before, beforeEach } from 'node:test';
import { chromium } from 'playwright-core';
import { execFileSync, spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdirSync, mkdtempSync, readFileSync, existsSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '..', '..');

/** The service origins the export is built with, which the tests route to the stand-ins. */
export const COMMUNITY_ORIGIN = 'https://community.pavix.app';
export const AI_ORIGIN = 'https://ai.pavix.app';

/** Where the browser tests leave the screenshots they take. */
export const screenshots = path.join(repoRoot, 'web', 'e2e', 'screenshots');

export const chromiumArgs = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
  '--disable-quic',
  '--autoplay-policy=no-user-gesture-required',
  // Tests stay on this machine: every other host name fails to resolve.
  '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE *.localhost, EXCLUDE 127.0.0.1',
];

/** A fresh persistent browser context with its own user data dir. */
export async function launchBrowser(options = {}) {
  const userDataDir = options.userDataDir ?? mkdtempSync(path.join(tmpdir(), 'pavix-e2e-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: chromiumArgs,
    viewport: options.viewport ?? { width: 1280, height: 800 },
  });
  return { context, userDataDir };
}

/**
 * Registers what a browser test file does around its tests: before them it
 * makes the screenshot folder, runs `start` (which starts the file's servers
 * and resolves to them), opens headless Chromium and then runs `prepare`, the
 * rest of the file's set-up, all within `timeout` ms; after them it closes the
 * browser, then the servers. (A file has no `before` of its own: node runs a
 * file's `before` hooks side by side.) Returns the suite, whose browser is
 * there once the tests run: with `persistent`, one persistent context
 * (`context`); otherwise a browser (`browser`, launched with `args`), whose
 * contexts opened by `newContext` are closed before each test.
 */
export function browserSuite(start, { persistent = false, args = chromiumArgs, prepare, timeout } = {}) {
  let servers = [];
  const contexts = [];
  const suite = {
    browser: null,
    context: null,
    /** A context of the browser (1280 x 800), closed before the next test. */
    async newContext() {
      const context = await suite.browser.newContext({ viewport: { width: 1280, height: 800 } });
      contexts.push(context);
      return context;
    },
  };
  before(async () => {
    mkdirSync(screenshots, { recursive: true });
    servers = await start();
    if (persistent) ({ context: suite.context } = await launchBrowser());
    else suite.browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args });
    await prepare?.();
  }, { timeout });
  beforeEach(async () => {
    while (contexts.length > 0) await contexts.pop().close();
  });
  after(async () => {
    await (suite.context ?? suite.browser)?.close();
    await Promise.all(servers.map((server) => server.close()));
  });
  return suite;
}

/**
 * Serves the embedded web UI with the shell's own server algorithm and
 * policy (the `pavix-serve` tool built next to the app). Resolves to its base
 * URL; call close() when done.
 */
export async function serveExport() {
  const binary = process.env.PAVIX_SERVE ?? path.join(repoRoot, 'build', 'native', 'pavix-serve');
  if (!existsSync(binary)) throw new Error(`pavix-serve not built: ${binary}`);
  const child = spawn(binary, ['--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const baseUrl = await new Promise((resolve, reject) => {
    let buffered = '';
    // A server that has not started in time is stopped: left running, it would keep the test file from ending.
    const timer = setTimeout(() => {
      child.kill('SIGTERM');
      reject(new Error('pavix-serve did not start'));
    }, 30_000);
    child.stdout.on('data', (chunk) => {
      buffered += chunk.toString();
      const line = buffered.split('\n').find((l) => l.startsWith('http://'));
      if (line) {
        clearTimeout(timer);
        resolve(line.trim().replace(/\/$/, ''));
      }
    });
    child.on('exit', (code) => reject(new Error(`pavix-serve exited with ${code}`)));
  });
  return { baseUrl, close: () => child.kill('SIGTERM') };
}

/**
 * Starts a test file's servers together and resolves to them in order. When
 * one fails to start, the ones that did start are closed before the error is
 * passed on, so a failed set-up ends the file instead of leaving servers that
 * keep the process alive.
 */
export async function startAll(starts) {
  const results = await Promise.allSettled(starts);
  const failed = results.find((result) => result.status === 'rejected');
  if (!failed) return results.map((result) => result.value);
  await Promise.allSettled(results.filter((result) => result.status === 'fulfilled').map((result) => result.value.close?.()));
  throw failed.reason;
}

const webDir = path.join(repoRoot, 'web');

/** The test page around a bundled page.js: `css` in the head, `bodyStyle` on the body. */
const testPageHtml = (name, css, bodyStyle) => `<!doctype html>
<html lang="en">
  <head>
    <meta charset="utf-8" />
    <title>${name} test page</title>
    <style>${css}</style>
  </head>
  <body${bodyStyle ? ` style="${bodyStyle}"` : ''}>
    <div id="root"></div>
    <script src="./page.js"></script>
  </body>
</html>
`;

/**
 * Bundles the test page web/e2e/pages/<name>/page.tsx with esbuild into a new
 * temporary folder, beside an index.html that loads it, and resolves to the
 * folder. `env` is what the page reads of process.env at build time;
 * `appStyles` puts the app's style sheet inline (the fixture server has no
 * type for CSS) on a black page, `css` is a style sheet of the page's own;
 * `production` builds minified, as a release is built.
 */
export async function buildTestPage(name, { env = {}, appStyles = false, css = '', production = false } = {}) {
  const { build } = await import('esbuild');
  const outDir = mkdtempSync(path.join(tmpdir(), `pavix-${name}-page-`));
  await build({
    entryPoints: [path.join(webDir, 'e2e', 'pages', name, 'page.tsx')],
    bundle: true,
    minify: production,
    outfile: path.join(outDir, 'page.js'),
    jsx: 'automatic',
    define: { 'process.env': JSON.stringify({ NODE_ENV: production ? 'production' : 'development', ...env }) },
    logLevel: 'warning',
  });
  const appCss = () =>
    execFileSync(path.join(webDir, 'node_modules', '.bin', 'tailwindcss'), ['-i', 'app/globals.css'], {
      cwd: webDir,
      stdio: ['ignore', 'pipe', 'ignore'],
    }).toString();
  const html = appStyles ? testPageHtml(name, appCss(), 'margin: 0; background: #000') : testPageHtml(name, css);
  writeFileSync(path.join(outDir, 'index.html'), html);
  return outDir;
}

const contentTypes = {
  '.html': 'text/html', '.js': 'text/javascript', '.json': 'application/json',
  '.png': 'image/png', '.jpg': 'image/jpeg', '.svg': 'image/svg+xml',
  '.mp3': 'audio/mpeg', '.wav': 'audio/wav', '.ogg': 'audio/ogg', '.mp4': 'video/mp4',
};

/**
 * A loopback HTTP server. `handler(req, res)` may answer; otherwise files are
 * served from `root` (when given) and anything else gets 404.
 */
export async function startServer({ root, handler, headers = {} } = {}) {
  const server = createServer(async (req, res) => {
    if (handler && (await handler(req, res)) !== false && res.writableEnded) return;
    if (res.writableEnded) return;
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    const file = root ? path.join(root, decodeURIComponent(url.pathname)) : null;
    if (file && file.startsWith(root) && existsSync(file) && statSync(file).isFile()) {
      res.writeHead(200, {
        'Content-Type': contentTypes[path.extname(file)] ?? 'application/octet-stream',
        ...headers,
      });
      res.end(readFileSync(file));
      return;
    }
    res.writeHead(404).end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    baseUrl: `http://127.0.0.1:${port}`,
    port,
    close: () => new Promise((resolve) => { server.closeAllConnections?.(); server.close(resolve); }),
  };
}

/**
 * Answers an intercepted request with what `url` answers. A stand-in that
 * drops the connection drops the page's request too (`abortCode`). A page or
 * context closed while the answer is on its way (a test ending with a request
 * in flight) leaves nothing to answer; that is not an error of the test.
 * `headers`, given the answer, gives the headers the page receives.
 */
export async function forward(route, url, { timeout, abortCode = 'failed', headers } = {}) {
  try {
    const response = await route.fetch(timeout ? { url, timeout } : { url });
    await route.fulfill(headers ? { response, headers: headers(response) } : { response });
  } catch {
    await route.abort(abortCode).catch(() => {});
  }
}

/** The body of a catalog file as the player reads it: `tracks` of the channel `slug`, named `name`. */
export const catalogFile = (slug, tracks, name = slug) => ({ channelSlug: slug, channelName: name, category: 'system', totalTracks: tracks.length, tracks });

/**
 * Sends every request of `context` (or of a page) to `origin` to the same path
 * and query at the base URL `base`; `options` as for `forward`.
 */
export const routeOrigin = (context, origin, base, options) =>
  context.route(`${origin}/**`, (route) => {
    const url = new URL(route.request().url());
    return forward(route, `${base}${url.pathname}${url.search}`, options);
  });

/**
 * Gives the top frame of a page (or of every page of a context) the local
 * storage `storage` (key -> value) before its first load, in place of what it
 * held; reloads keep what the app has stored since.
 */
export const seedStorage = (target, storage) =>
  target.addInitScript((entries) => {
    if (window.top !== window || sessionStorage.getItem('__seeded') !== null) return;
    localStorage.clear();
    for (const [key, value] of entries) localStorage.setItem(key, value);
    sessionStorage.setItem('__seeded', '1');
  }, Object.entries(storage));

/** Polls a condition in node (it may return a promise) every 50 ms, up to `timeoutMs`. */
export async function until(condition, what, timeoutMs = 30_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (await condition()) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/**
 * The persistent layer of the audio cache in a page (the database the player
 * opens, made as the player makes it when absent): first stores each of
 * `put` ({ id, text, type, fileName }: a File when it has a name, else a
 * Blob), then answers the size of every stored entry by id (-1 for one that
 * is not a Blob).
 */
export const audioCache = (page, put = []) =>
  page.evaluate(
    (entries) =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open('zelmor-audio-v1', 1);
        open.onupgradeneeded = () => open.result.createObjectStore('blobs');
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const tx = open.result.transaction('blobs', 'readwrite');
          const store = tx.objectStore('blobs');
          for (const { id, text, type, fileName } of entries) {
            store.put(fileName ? new File([text], fileName, { type }) : new Blob([text], { type }), id);
          }
          const sizes = {};
          const cursor = store.openCursor();
          cursor.onsuccess = () => {
            const at = cursor.result;
            if (!at) return;
            sizes[at.key] = at.value instanceof Blob ? at.value.size : -1;
            at.continue();
          };
          tx.oncomplete = () => {
            open.result.close();
            resolve(sizes);
          };
          tx.onerror = () => reject(tx.error);
        };
      }),
    put,
  );
