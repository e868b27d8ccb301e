// Loopback stand-in for Google's sign-in endpoints (OAuth 2.0 authorization
// code flow with PKCE, as a native application uses it):
//
//   GET  /o/oauth2/v2/auth      checks the request, remembers the challenge and
//                               redirects to redirect_uri with ?code=...&scope=...
//                               (or ?error=... when told so)
//   POST /token                 records the raw form body; for a code it issued,
//                               checks SHA-256(code_verifier) against the
//                               challenge and the redirect URI; answers tokens
//   GET  /oauth2/v2/userinfo    checks "Authorization: Bearer <access token>"
//
// The code value picks what /token answers, so tests can send their own codes:
//   err400...     400 {"error":"invalid_grant","error_description":"Bad Request"}
//   errnodesc...  {"error":"x"}
//   errboth...    an error next to both tokens
//   noid...       an access token only
//   noaccess...   an ID token only
//   dup...        a member given twice
//   notjson...    an HTML body
//   noemail...    tokens whose access token gets no e-mail from /userinfo
//   symbols...    tokens holding "+", "/" and "="
//   silent...     never answers (the connection stays open)
//   anything else: the account's tokens
//
// Started with `consent: true` (--consent) the authorization endpoint first
// shows a page with one "Continue as <name>" button for the account, as the
// account chooser does; the button (POST /o/oauth2/v2/auth/continue) makes
// the redirect.
//
// Test hooks: GET /_test/requests (what /token and /userinfo saw),
// GET /_test/next-authorization?code=C or ?error=E (what the next
// authorization redirect carries).
//
// The ID token is the claims as JSON text, unsigned: the Firebase Auth
// emulator accepts that as a Google ID token.
//
// Run alone: node tests/fakes/google.mjs [--port N] [--consent]  (prints its base URL)
import { createServer } from 'node:http';
import { createHash, randomBytes } from 'node:crypto';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const DEFAULT_ACCOUNT = {
  sub: '104857600000000000001',
  email: 'listener@example.com',
  name: 'Test Listener',
  picture: '',
};

/** Code prefixes that pick what /token answers (see above). */
const SCENARIOS = ['err400', 'errnodesc', 'errboth', 'noid', 'noaccess', 'dup', 'notjson', 'noemail', 'symbols', 'silent'];

const base64url = (buffer) => buffer.toString('base64url');

function readBody(req, limit = 1 << 20) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > limit) {
        reject(new Error('body too large'));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    req.on('error', reject);
  });
}

function sendJson(res, status, value) {
  const body = typeof value === 'string' ? value : JSON.stringify(value);
  res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': Buffer.byteLength(body) });
  res.end(body);
}

const escapeHtml = (text) =>
  String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);

function consentPage(account, id) {
  const name = escapeHtml(account.name || account.email);
  return `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width">
<title>Sign in - Google Accounts (local stand-in)</title>
<style>
body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;background:#f0f4f9;font:15px/1.5 system-ui,sans-serif;color:#1f1f1f}
main{background:#fff;border-radius:28px;padding:40px 44px;max-width:420px;box-shadow:0 1px 3px rgba(0,0,0,.15)}
h1{font-size:28px;font-weight:400;margin:0 0 8px}p{margin:0 0 24px;color:#444}
button{width:100%;padding:14px 18px;border:1px solid #c4c7c5;border-radius:12px;background:#fff;text-align:left;font:inherit;cursor:pointer;display:flex;gap:14px;align-items:center}
button:hover{background:#f3f6fc}.avatar{width:36px;height:36px;border-radius:50%;background:#0b57d0;color:#fff;display:flex;align-items:center;justify-content:center;font-weight:600}
small{display:block;color:#555}.note{margin-top:24px;font-size:12px;color:#666}
</style></head>
<body><main>
<h1>Choose an account</h1>
<p>to continue to Pavix Music</p>
<form method="post" action="/o/oauth2/v2/auth/continue">
<input type="hidden" name="request" value="${escapeHtml(id)}">
<button type="submit" id="continue"><span class="avatar">${name.slice(0, 1)}</span><span>Continue as ${name}<small>${escapeHtml(account.email)}</small></span></button>
</form>
<p class="note">Local stand-in for Google sign-in: no password, no network. A real deployment signs in with Google.</p>
</main></body></html>
`;
}

/**
 * Starts the stand-in on 127.0.0.1.
 * @param {{ port?: number, account?: typeof DEFAULT_ACCOUNT, consent?: boolean }} [options]
 */
export async function startGoogle({ port = 0, account = DEFAULT_ACCOUNT, consent = false } = {}) {
  /** consent page id -> the checked authorization request waiting for its button */
  const waiting = new Map();
  /** code -> { challenge, redirectUri, clientId } for codes this host issued */
  const issued = new Map();
  /** access token -> account it belongs to, or null for one without e-mail */
  const accessTokens = new Map();
  const tokenRequests = [];
  const userinfoRequests = [];
  const authorizationRequests = [];
  let nextAuthorization = null;
  const held = new Set();
  let counter = 0;

  const idTokenFor = (who) =>
    JSON.stringify({ sub: who.sub, email: who.email, email_verified: true, name: who.name, aud: 'stand-in' });

  function issueTokens(scenario) {
    const access = `ya29.${scenario}-${base64url(randomBytes(12))}`;
    if (scenario === 'symbols') {
      accessTokens.set('x+y/z==', account);
      return { id_token: 'a+b/c=', access_token: 'x+y/z==' };
    }
    accessTokens.set(access, scenario === 'noemail' ? null : account);
    return { access_token: access, id_token: idTokenFor(account), expires_in: 3599, token_type: 'Bearer' };
  }

  function authorize(url, res) {
    const q = url.searchParams;
    authorizationRequests.push({ query: url.search.slice(1) });
    const redirectUri = q.get('redirect_uri');
    const problems = [];
    if (!q.get('client_id')) problems.push('client_id');
    if (!redirectUri || !/^http:\/\/127\.0\.0\.1:\d+$/.test(redirectUri)) problems.push('redirect_uri');
    if (q.get('response_type') !== 'code') problems.push('response_type');
    if (q.get('code_challenge_method') !== 'S256' || !/^[A-Za-z0-9_-]{43}$/.test(q.get('code_challenge') ?? '')) {
      problems.push('code_challenge');
    }
    if (problems.length) {
      res.writeHead(400, { 'Content-Type': 'text/plain' });
      res.end(`Error 400: invalid_request (${problems.join(', ')})`);
      return;
    }
    if (consent) {
      const id = base64url(randomBytes(16));
      waiting.set(id, { redirectUri, challenge: q.get('code_challenge'), clientId: q.get('client_id') });
      const body = consentPage(account, id);
      res.writeHead(200, {
        'Content-Type': 'text/html; charset=utf-8',
        'Content-Length': Buffer.byteLength(body),
        'Content-Security-Policy': "default-src 'none'; style-src 'unsafe-inline'; form-action 'self' http://127.0.0.1:*",
        'Cache-Control': 'no-store',
      });
      res.end(body);
      return;
    }
    redirectWithCode(res, redirectUri, q.get('code_challenge'), q.get('client_id'));
  }

  async function continueAs(req, res) {
    const id = new URLSearchParams(await readBody(req)).get('request') ?? '';
    const request = waiting.get(id);
    if (!request) {
      res.writeHead(400, { 'Content-Type': 'text/plain' });
      res.end('Error 400: this sign-in request has expired; start the sign-in again');
      return;
    }
    waiting.delete(id);
    redirectWithCode(res, request.redirectUri, request.challenge, request.clientId);
  }

  function redirectWithCode(res, redirectUri, challenge, clientId) {
    const next = nextAuthorization ?? {};
    nextAuthorization = null;
    if (next.error) {
      res.writeHead(302, { Location: `${redirectUri}?error=${encodeURIComponent(next.error)}` });
      res.end();
      return;
    }
    const code = next.code ?? `4/ok-${++counter}-${base64url(randomBytes(9))}`;
    issued.set(code, { challenge, redirectUri, clientId });
    const scope = 'email profile openid https://www.googleapis.com/auth/userinfo.email';
    res.writeHead(302, {
      Location: `${redirectUri}?code=${encodeURIComponent(code)}&scope=${encodeURIComponent(scope)}&authuser=0&prompt=consent`,
    });
    res.end();
  }

  async function token(req, res) {
    const raw = await readBody(req);
    const params = new URLSearchParams(raw);
    const code = params.get('code') ?? '';
    const known = issued.get(code);
    let verifierOk = null;
    if (known) {
      const verifier = params.get('code_verifier') ?? '';
      verifierOk =
        base64url(createHash('sha256').update(verifier, 'ascii').digest()) === known.challenge &&
        params.get('redirect_uri') === known.redirectUri &&
        params.get('client_id') === known.clientId;
      issued.delete(code);
    }
    tokenRequests.push({ body: raw, contentType: req.headers['content-type'] ?? null, verifierOk });
    if (verifierOk === false || params.get('grant_type') !== 'authorization_code') {
      sendJson(res, 400, { error: 'invalid_grant', error_description: 'Bad Request' });
      return;
    }
    const bare = code.replace(/^4\//, '');
    const scenario = SCENARIOS.find((name) => bare.startsWith(name)) ?? '';
    switch (scenario) {
      case 'err400':
        return sendJson(res, 400, { error: 'invalid_grant', error_description: 'Bad Request' });
      case 'errnodesc':
        return sendJson(res, 200, { error: 'x' });
      case 'errboth':
        return sendJson(res, 200, { error: 'server_error', ...issueTokens('errboth') });
      case 'noid':
        return sendJson(res, 200, { access_token: issueTokens('noid').access_token });
      case 'noaccess':
        return sendJson(res, 200, { id_token: issueTokens('noaccess').id_token });
      case 'dup':
        return sendJson(res, 200, '{"id_token":"a","access_token":"b","id_token":"c"}');
      case 'notjson':
        res.writeHead(200, { 'Content-Type': 'text/html' });
        return res.end('<html><body>secret-looking page</body></html>');
      case 'silent':
        held.add(res);
        res.on('close', () => held.delete(res));
        return undefined;
      default:
        return sendJson(res, 200, issueTokens(scenario));
    }
  }

  function userinfo(req, res) {
    const authorization = req.headers.authorization ?? null;
    userinfoRequests.push({ authorization });
    const match = /^Bearer (.+)$/.exec(authorization ?? '');
    if (!match || !accessTokens.has(match[1])) {
      return sendJson(res, 401, {
        error: { code: 401, message: 'Request had invalid authentication credentials.', status: 'UNAUTHENTICATED' },
      });
    }
    const who = accessTokens.get(match[1]);
    if (!who) return sendJson(res, 200, { id: DEFAULT_ACCOUNT.sub, picture: '' });
    return sendJson(res, 200, { id: who.sub, email: who.email, verified_email: true, name: who.name, picture: who.picture });
  }

  const server = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    const route = `${req.method} ${url.pathname}`;
    const done = (promise) =>
      Promise.resolve(promise).catch(() => {
        if (!res.headersSent) sendJson(res, 400, { error: 'invalid_request' });
      });
    if (route === 'GET /o/oauth2/v2/auth') return authorize(url, res);
    if (route === 'POST /token') return done(token(req, res));
    if (consent && route === 'POST /o/oauth2/v2/auth/continue') return done(continueAs(req, res));
    if (route === 'GET /oauth2/v2/userinfo') return userinfo(req, res);
    if (route === 'GET /_test/requests') {
      return sendJson(res, 200, { authorization: authorizationRequests, token: tokenRequests, userinfo: userinfoRequests });
    }
    if (route === 'GET /_test/next-authorization') {
      const code = url.searchParams.get('code');
      const error = url.searchParams.get('error');
      nextAuthorization = error !== null ? { error } : code !== null ? { code } : null;
      return sendJson(res, 200, { next: nextAuthorization });
    }
    res.writeHead(404, { 'Content-Type': 'text/plain' });
    res.end('Not Found');
    return undefined;
  });

  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  const baseUrl = `http://127.0.0.1:${server.address().port}`;
  return {
    baseUrl,
    endpoints: {
      authorization: `${baseUrl}/o/oauth2/v2/auth`,
      token: `${baseUrl}/token`,
      userinfo: `${baseUrl}/oauth2/v2/userinfo`,
    },
    account,
    tokenRequests: () => tokenRequests,
    userinfoRequests: () => userinfoRequests,
    /** What the next authorization redirect carries: { code } or { error }. */
    setNextAuthorization: (next) => {
      nextAuthorization = next;
    },
    close: async () => {
      for (const res of held) res.destroy();
      server.closeAllConnections?.();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

if (process.argv[1] && fileURLToPath(import.meta.url) === path.resolve(process.argv[1])) {
  const portArg = process.argv.indexOf('--port');
  const port = portArg > 0 ? Number(process.argv[portArg + 1]) : 0;
  const google = await startGoogle({ port, consent: process.argv.includes('--consent') });
  console.log(google.baseUrl);
  const stop = () => google.close().then(() => process.exit(0));
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}
