// What the loopback stand-ins of our two back ends share: an HTTP server on
// 127.0.0.1, CORS answers for loopback pages, a log of every request
// (preflights included), one-shot injected answers, and the signed-in user
// read from a Firebase Auth emulator ID token (unsigned, as the emulator
// mints them; the audience, issuer and expiry are still checked).
import { createServer } from 'node:http';

export const DEFAULT_PROJECT_ID = 'demo-pavix';
const LOOPBACK_ORIGIN = /^http:\/\/(localhost|127\.\d{1,3}\.\d{1,3}\.\d{1,3}|\[::1\])(:\d+)?$/;

/** The claims of an emulator ID token, or null when it is not one for `projectId` or has expired. */
export function verifyEmulatorToken(token, projectId = DEFAULT_PROJECT_ID, now = Date.now()) {
  const parts = token.split('.');
  if (parts.length !== 3) return null;
  let header;
  let claims;
  try {
    header = JSON.parse(Buffer.from(parts[0], 'base64url').toString());
    claims = JSON.parse(Buffer.from(parts[1], 'base64url').toString());
  } catch {
    return null;
  }
  if (header.alg !== 'none') return null;
  if (claims.aud !== projectId || claims.iss !== `https://securetoken.google.com/${projectId}`) return null;
  if (typeof claims.exp !== 'number' || claims.exp * 1000 <= now) return null;
  const uid = claims.user_id ?? claims.sub;
  return typeof uid === 'string' && uid !== '' ? { ...claims, uid } : null;
}

/**
 * Starts a stand-in. `route(req, ctx)` answers `{ status, body }` (a JSON
 * value, or `{ raw, type }` for bytes) or undefined for 404; `ctx` holds the
 * parsed URL, the request body's text and JSON, and `user()` (the verified
 * user, or null). `errorMember` names the failed answer's text member.
 */
export async function startService({ port = 0, projectId = DEFAULT_PROJECT_ID, errorMember, route }) {
  const log = [];
  const injected = [];

  const server = createServer(async (req, res) => {
    const chunks = [];
    for await (const chunk of req) chunks.push(chunk);
    const raw = Buffer.concat(chunks);
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    const text = raw.toString('utf8');
    const entry = { method: req.method, path: url.pathname, query: url.search.replace(/^\?/, ''), headers: req.headers, body: text, at: Date.now() };
    log.push(entry);

    const origin = req.headers.origin;
    const cors = origin && LOOPBACK_ORIGIN.test(origin) ? { 'Access-Control-Allow-Origin': origin, Vary: 'Origin' } : {};
    if (req.method === 'OPTIONS') {
      res.writeHead(204, {
        ...cors,
        'Access-Control-Allow-Methods': 'GET, POST, PATCH, DELETE',
        'Access-Control-Allow-Headers': 'Authorization, Content-Type',
        'Access-Control-Max-Age': '0',
      });
      res.end();
      return;
    }

    const reply = async ({ status = 200, body, delay = 0, type, drop = false }) => {
      if (delay > 0) await new Promise((resolve) => setTimeout(resolve, delay));
      if (drop) {
        req.socket.destroy();
        return;
      }
      if (body !== null && typeof body === 'object' && 'raw' in body) {
        res.writeHead(status, { ...cors, 'Content-Type': body.type ?? type ?? 'application/octet-stream' });
        res.end(body.raw);
      } else if (typeof body === 'string') {
        res.writeHead(status, { ...cors, 'Content-Type': type ?? 'text/html' });
        res.end(body);
      } else {
        res.writeHead(status, { ...cors, 'Content-Type': 'application/json' });
        res.end(body === undefined ? '' : JSON.stringify(body));
      }
    };

    const index = injected.findIndex((i) => i.method === req.method && (i.path instanceof RegExp ? i.path.test(url.pathname) : i.path === url.pathname));
    if (index >= 0) {
      const [answer] = injected.splice(index, 1);
      // A held answer waits for the test to release it; `pass` then lets the
      // service answer as usual.
      if (answer.hold) await answer.hold;
      if (!answer.pass) {
        await reply(answer);
        return;
      }
    }

    let json;
    try {
      json = text === '' ? undefined : JSON.parse(text);
    } catch {
      json = undefined;
    }
    const ctx = {
      url,
      text,
      raw,
      json,
      user() {
        const header = req.headers.authorization ?? '';
        return header.startsWith('Bearer ') ? verifyEmulatorToken(header.slice(7), projectId) : null;
      },
      unauthorized() {
        return { status: 401, body: { [errorMember]: 'Invalid or missing ID token' } };
      },
    };
    try {
      const answer = await route(req, ctx);
      await reply(answer ?? { status: 404, body: { [errorMember]: 'Not found' } });
    } catch (error) {
      await reply({ status: 500, body: { [errorMember]: String(error?.message ?? error) } });
    }
  });

  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  const baseUrl = `http://127.0.0.1:${server.address().port}`;
  return {
    baseUrl,
    /** Every request so far: method, path, raw query, headers, body text. */
    log,
    /** The requests of the log that are not preflights. */
    requests: () => log.filter((entry) => entry.method !== 'OPTIONS'),
    clearLog: () => void log.splice(0),
    /**
     * The next request with this method and path (text or RegExp) gets this
     * answer, once: `{ status, body, delay, type }`, or `{ drop: true }` to
     * break the connection without an answer. `{ hold: true }` holds the
     * request until the returned `release()` is called; with `pass: true`
     * the service then answers it as usual.
     */
    inject(method, path, answer) {
      let release = () => {};
      const hold = answer.hold ? new Promise((resolve) => (release = resolve)) : undefined;
      injected.push({ method, path, ...answer, hold });
      return { release };
    },
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections?.();
        server.close(() => resolve());
      }),
  };
}

/** The command line of a stand-in: `--port N`; prints its base URL and runs until stopped. */
export async function runFromCommandLine(start) {
  const args = process.argv.slice(2);
  const at = args.indexOf('--port');
  const port = at >= 0 ? Number(args[at + 1]) : 0;
  const service = await start({ port });
  console.log(service.baseUrl);
  const stop = () => void service.close().then(() => process.exit(0));
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}
