// Loopback stand-in for the update host: answers release manifests made from
// the request's path, serves signed packages from a folder, and logs every
// request with its Accept header.
//
//   GET /v/<version>/latest.json   a manifest for <version>; query:
//        package=NAME   the package (url and signature from NAME.minisig in the folder)
//        notes=none     no notes member (otherwise "Release <version>")
//        target=none    the package listed for another target only
//        throttle=MS    the package URL asks for a throttled download
//        once=1         204 once any package has been served
//        redirects=N    the package URL goes through N redirects first
//   GET /status/<code>/latest.json  that status and no body (204, 500, ...)
//   GET /garbage/latest.json        200 with a body that is not JSON
//   GET /packages/<name>[?throttle=MS]  the file, with Content-Length; throttled:
//        sent in 20 slices spread over MS milliseconds; 404 when missing
//   GET /oversize/<name>            announces 300 MiB, then sends a trickle
//   GET /redirect/<n>/<path>        302 to /redirect/<n-1>/<path>, at 0 to /<path> (query kept)
//   GET /redirect-to?url=URL        302 to URL
//   GET /loop/latest.json           302 to itself, for ever
//   GET /trickle/latest.json        200, then a manifest at 2 bytes a second
//   GET /requests                   the log: [{ method, path, accept }]
//
// Run alone: node tests/fakes/update-host.mjs [--port N] [--dir FOLDER]  (prints its base URL)
import { createServer } from 'node:http';
import { existsSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { sendSlices } from './slow-send.mjs';

const TARGET = 'linux-x86_64';
const SLICES = 20;

/** A plain file name inside the folder, or null. */
function fileIn(dir, name) {
  if (!name || name.includes('/') || name.includes('\\') || name.startsWith('.')) return null;
  const file = path.join(dir, name);
  return existsSync(file) ? file : null;
}

export async function startUpdateHost({ port = 0, dir } = {}) {
  const folder = dir ?? mkdtempSync(path.join(tmpdir(), 'pavix-updates-'));
  const log = [];
  const timers = new Set();
  let served = 0;
  let baseUrl = '';

  function manifest(version, query) {
    const body = { version, pub_date: '2026-01-01T00:00:00Z' };
    if (query.get('notes') !== 'none') body.notes = `Release ${version}`;
    const name = query.get('package') ?? 'missing.tar.gz';
    const sigFile = fileIn(folder, `${name}.minisig`);
    const throttle = query.get('throttle');
    const redirects = Number(query.get('redirects') ?? 0);
    const entry = {
      url: `${baseUrl}${redirects > 0 ? `/redirect/${redirects}` : ''}/packages/${encodeURIComponent(name)}${throttle ? `?throttle=${throttle}` : ''}`,
      signature: sigFile ? readFileSync(sigFile).toString('base64') : '',
    };
    body.platforms = { [query.get('target') === 'none' ? 'windows-x86_64' : TARGET]: entry };
    return JSON.stringify(body);
  }

  function sendThrottled(res, bytes, totalMs) {
    sendSlices(res, bytes, Math.ceil(bytes.length / SLICES), Math.max(1, Math.floor(totalMs / SLICES)), timers);
  }

  const server = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    const parts = url.pathname.split('/').slice(1).map(decodeURIComponent);
    if (url.pathname === '/requests') {
      res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(log));
      return;
    }
    log.push({ method: req.method, path: `${url.pathname}${url.search}`, accept: req.headers.accept ?? null });
    const json = { 'Content-Type': 'application/json' };
    if (req.method !== 'GET') {
      res.writeHead(405).end();
    } else if (parts[0] === 'v' && parts.length === 3 && parts[2] === 'latest.json') {
      if (url.searchParams.get('once') === '1' && served > 0) res.writeHead(204).end();
      else res.writeHead(200, json).end(manifest(parts[1], url.searchParams));
    } else if (parts[0] === 'status' && parts.length === 3) {
      res.writeHead(Number(parts[1]) || 500).end();
    } else if (parts[0] === 'garbage') {
      res.writeHead(200, json).end('this is not JSON');
    } else if (parts[0] === 'packages' && parts.length === 2) {
      const file = fileIn(folder, parts[1]);
      if (!file) {
        res.writeHead(404).end();
        return;
      }
      const bytes = readFileSync(file);
      served += 1;
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': bytes.length });
      const throttle = Number(url.searchParams.get('throttle'));
      if (throttle > 0) sendThrottled(res, bytes, throttle);
      else res.end(bytes);
    } else if (parts[0] === 'redirect' && parts.length >= 3) {
      const left = Number(parts[1]);
      const rest = url.pathname.split('/').slice(3).join('/');
      const next = left > 1 ? `/redirect/${left - 1}/${rest}` : `/${rest}`;
      res.writeHead(302, { Location: `${next}${url.search}` }).end();
    } else if (parts[0] === 'redirect-to') {
      res.writeHead(302, { Location: url.searchParams.get('url') ?? '/' }).end();
    } else if (parts[0] === 'loop') {
      res.writeHead(302, { Location: `${url.pathname}${url.search}` }).end();
    } else if (parts[0] === 'trickle') {
      res.writeHead(200, json);
      sendSlices(res, Buffer.from(manifest('9.9.9', url.searchParams)), 2, 1000, timers);
    } else if (parts[0] === 'oversize') {
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': 300 * 1024 * 1024 });
      sendThrottled(res, Buffer.alloc(64 * 1024), 60_000);
    } else {
      res.writeHead(404).end();
    }
  });

  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  baseUrl = `http://127.0.0.1:${server.address().port}`;
  return {
    baseUrl,
    folder,
    /** The requests seen so far. */
    requests: () => [...log],
    close: async () => {
      for (const timer of timers) clearInterval(timer);
      server.closeAllConnections?.();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

if (process.argv[1] && fileURLToPath(import.meta.url) === path.resolve(process.argv[1])) {
  const option = (name) => {
    const at = process.argv.indexOf(name);
    return at > 0 ? process.argv[at + 1] : undefined;
  };
  const host = await startUpdateHost({ port: Number(option('--port') ?? 0), dir: option('--dir') });
  console.log(host.baseUrl);
  const stop = () => host.close().then(() => process.exit(0));
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}
