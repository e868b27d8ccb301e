#!/usr/bin/env node
// The local set of services that a build of Pavix Music can run against on a
// machine of its own: the loopback stand-ins of tests/fakes (content host,
// community service, AI service, Google's sign-in endpoints, the video embed
// hosts, the update host) and the Firebase Auth emulator behind the sign-in.
//
//   node scripts/local-services.mjs settings
//       Keeps (or picks, when one is taken) a free loopback port per service
//       in build/local/ports.json and prints the build settings that point a
//       build at them, one NAME=value a line.
//   node scripts/local-services.mjs point-data DIR HOST
//       In the web export DIR, points the media addresses of the catalogs
//       and channel files (DIR/data/**.json) from the default content host at
//       HOST (the local one).
//   node scripts/local-services.mjs run [-- COMMAND ARGS...]
//       Starts every service on its port, then runs COMMAND with the
//       sign-in's run-time settings in its environment, and stops every
//       service when COMMAND ends (or when this script is told to stop).
//       Without a command it runs until stopped (Ctrl-C).
//
// State that must outlive a run (the community service's playlists,
// channels and likes, the emulator's accounts) lives in
// $XDG_DATA_HOME/com.pavix.player/local-services; generated media in
// $XDG_CACHE_HOME/com.pavix.player/local-media; logs in build/local/logs.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, openSync, readdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { createServer as createHttpServer, request as httpRequest } from 'node:http';
import { createServer } from 'node:net';
import { homedir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const fakes = path.join(root, 'tests', 'fakes');
// The local build's folder: ports, logs, the emulator's configuration
// (PAVIX_LOCAL_DIR lets tests keep theirs apart).
const buildDir = process.env.PAVIX_LOCAL_DIR || path.join(root, 'build', 'local');
const portsFile = path.join(buildDir, 'ports.json');
const identifier = 'com.pavix.player';
const projectId = 'demo-pavix';
const dataHome = process.env.XDG_DATA_HOME || path.join(homedir(), '.local', 'share');
const cacheHome = process.env.XDG_CACHE_HOME || path.join(homedir(), '.cache');
const stateDir = path.join(dataHome, identifier, 'local-services');
const mediaDir = path.join(cacheHome, identifier, 'local-media');
const logDir = path.join(buildDir, 'logs');

/** The services whose addresses a build bakes in. */
const SERVICES = ['content', 'community', 'ai', 'google', 'youtube', 'tiktok', 'facebook', 'update', 'auth'];

/** The OAuth client the app presents to the Google stand-in; not a secret of any real client. */
const LOCAL_CLIENT = { id: 'pavix-local.apps.googleusercontent.com', secret: 'pavix-local-stand-in' };

const STOP_GRACE_MS = 15_000;
const READY_TIMEOUT_MS = 60_000;

function portIsFree(port) {
  return new Promise((resolve) => {
    const server = createServer();
    server.once('error', () => resolve(false));
    server.listen(port, '127.0.0.1', () => server.close(() => resolve(true)));
  });
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/** The saved ports when all are still free; otherwise new free ones, saved. */
async function ports() {
  let saved = null;
  try {
    saved = JSON.parse(readFileSync(portsFile, 'utf8'));
  } catch {
    saved = null;
  }
  if (saved && SERVICES.every((name) => Number.isInteger(saved[name]))) {
    const free = await Promise.all(SERVICES.map((name) => portIsFree(saved[name])));
    if (free.every(Boolean)) return saved;
  }
  const chosen = {};
  const taken = new Set();
  for (const name of SERVICES) {
    let port = await freePort();
    for (let tries = 0; taken.has(port) && tries < 20; tries += 1) port = await freePort();
    taken.add(port);
    chosen[name] = port;
  }
  mkdirSync(buildDir, { recursive: true });
  writeFileSync(`${portsFile}.tmp`, `${JSON.stringify(chosen, null, 2)}\n`);
  renameSync(`${portsFile}.tmp`, portsFile);
  return chosen;
}

const origin = (port) => `http://127.0.0.1:${port}`;

/** Build settings (web: NEXT_PUBLIC_*, native: PAVIX_* CMake cache values). */
function buildSettings(p) {
  return {
    NEXT_PUBLIC_CONTENT_HOST: origin(p.content),
    NEXT_PUBLIC_COMMUNITY_SERVICE_URL: origin(p.community),
    NEXT_PUBLIC_AI_SERVICE_URL: origin(p.ai),
    NEXT_PUBLIC_YOUTUBE_HOST: origin(p.youtube),
    NEXT_PUBLIC_YOUTUBE_EMBED_HOST: origin(p.youtube),
    NEXT_PUBLIC_TIKTOK_HOST: origin(p.tiktok),
    NEXT_PUBLIC_FACEBOOK_HOST: origin(p.facebook),
    NEXT_PUBLIC_FIREBASE_AUTH_EMULATOR_URL: origin(p.auth),
    NEXT_PUBLIC_FIREBASE_API_KEY: 'local-emulator-key',
    NEXT_PUBLIC_FIREBASE_AUTH_DOMAIN: `${projectId}.firebaseapp.com`,
    NEXT_PUBLIC_FIREBASE_PROJECT_ID: projectId,
    PAVIX_LOCAL_FRAME_SOURCES: [p.youtube, p.tiktok, p.facebook].map(origin).join(';'),
    PAVIX_LOCAL_UPDATE_ENDPOINT: `${origin(p.update)}/status/204/latest.json`,
  };
}

/** What the app needs at run time to sign in through the stand-ins. */
function runEnvironment(p) {
  const google = origin(p.google);
  return {
    GOOGLE_OAUTH_CLIENT_ID: LOCAL_CLIENT.id,
    GOOGLE_CLIENT_SECRET: LOCAL_CLIENT.secret,
    PAVIX_GOOGLE_AUTH_ENDPOINT: `${google}/o/oauth2/v2/auth`,
    PAVIX_GOOGLE_TOKEN_ENDPOINT: `${google}/token`,
    PAVIX_GOOGLE_USERINFO_ENDPOINT: `${google}/oauth2/v2/userinfo`,
  };
}

/** The command line of each service. */
function commands(p, emulatorPort, hubPort, loggingPort, emulatorTmp) {
  const node = process.execPath;
  const authExport = path.join(stateDir, 'auth-emulator');
  const firebaseConfig = path.join(buildDir, 'firebase.local.json');
  writeFileSync(
    firebaseConfig,
    JSON.stringify({
      emulators: {
        auth: { host: '127.0.0.1', port: emulatorPort },
        hub: { host: '127.0.0.1', port: hubPort },
        logging: { host: '127.0.0.1', port: loggingPort },
        ui: { enabled: false },
        singleProjectMode: true,
      },
    }),
  );
  const firebase = path.join(root, 'web', 'node_modules', '.bin', 'firebase');
  const imported = existsSync(path.join(authExport, 'firebase-export-metadata.json')) ? ['--import', authExport] : [];
  return [
    { name: 'content', argv: [node, path.join(fakes, 'content-host.mjs'), '--port', String(p.content), '--data', path.join(root, 'web', 'public', 'data'), '--cache', mediaDir, '--prepare'] },
    { name: 'community', argv: [node, path.join(fakes, 'community-service.mjs'), '--port', String(p.community), '--state', path.join(stateDir, 'community.json')] },
    { name: 'ai', argv: [node, path.join(fakes, 'ai-service.mjs'), '--port', String(p.ai), '--local-index', '--media-host', origin(p.content)] },
    { name: 'google', argv: [node, path.join(fakes, 'google.mjs'), '--port', String(p.google), '--consent'] },
    { name: 'youtube', argv: [node, path.join(fakes, 'youtube-embed-host.mjs'), '--port', String(p.youtube)] },
    { name: 'tiktok', argv: [node, path.join(fakes, 'video-page-host.mjs'), '--port', String(p.tiktok)] },
    { name: 'facebook', argv: [node, path.join(fakes, 'video-page-host.mjs'), '--port', String(p.facebook)] },
    { name: 'update', argv: [node, path.join(fakes, 'update-host.mjs'), '--port', String(p.update), '--dir', path.join(buildDir, 'releases')] },
    {
      name: 'auth',
      argv: [firebase, 'emulators:start', '--only', 'auth', '--project', projectId, '--config', firebaseConfig, ...imported, '--export-on-exit', authExport],
      cwd: path.join(root, 'web'),
      // A temporary folder of this run's own: the emulator hub's locator file
      // there is named after the project, which other emulator runs on this
      // machine share, a second local set of this checkout's too; the export
      // at exit asks the hub that file names, which must be this run's.
      env: { CI: 'true', NO_UPDATE_NOTIFIER: '1', FIREBASE_CLI_DISABLE_UPDATE_CHECK: '1', TMPDIR: emulatorTmp },
      stopSignal: 'SIGINT',
      ready: `${origin(emulatorPort)}/`,
    },
  ];
}

/**
 * The front of the Firebase Auth emulator, on the address the build names.
 * The emulator keeps its accounts across runs (export on exit, import at
 * start), but an import marks every ID token issued before it as expired,
 * which would sign the user out at every start of the local set. The front
 * passes everything through and gives the ID tokens it forwards (unsigned,
 * as the emulator mints them) the time of the request as their issue time.
 */
function startEmulatorFront(port, emulatorPort) {
  const refresh = (token) => {
    const parts = typeof token === 'string' ? token.split('.') : [];
    if (parts.length !== 3) return token;
    try {
      const header = JSON.parse(Buffer.from(parts[0], 'base64url').toString());
      if (header.alg !== 'none') return token;
      const claims = JSON.parse(Buffer.from(parts[1], 'base64url').toString());
      claims.iat = Math.max(claims.iat ?? 0, Math.floor(Date.now() / 1000));
      return `${parts[0]}.${Buffer.from(JSON.stringify(claims)).toString('base64url')}.${parts[2]}`;
    } catch {
      return token;
    }
  };
  const server = createHttpServer(async (req, res) => {
    const chunks = [];
    for await (const chunk of req) chunks.push(chunk);
    let body = Buffer.concat(chunks);
    if ((req.headers['content-type'] ?? '').includes('application/json') && body.length > 0) {
      try {
        const json = JSON.parse(body.toString('utf8'));
        if (json && typeof json.idToken === 'string') {
          json.idToken = refresh(json.idToken);
          body = Buffer.from(JSON.stringify(json));
        }
      } catch {
        // passed on as it came
      }
    }
    const headers = { ...req.headers, host: `127.0.0.1:${emulatorPort}`, 'content-length': String(body.length) };
    const upstream = httpRequest({ host: '127.0.0.1', port: emulatorPort, method: req.method, path: req.url, headers }, (answer) => {
      res.writeHead(answer.statusCode ?? 502, answer.headers);
      answer.pipe(res);
    });
    upstream.on('error', () => {
      if (!res.headersSent) res.writeHead(502);
      res.end();
    });
    upstream.end(body);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

function log(message) {
  process.stderr.write(`[local-services] ${message}\n`);
}

/** Starts one service in a process group of its own; resolves once it answers. */
function start(service) {
  const out = openSync(path.join(logDir, `${service.name}.log`), 'a');
  const child = spawn(service.argv[0], service.argv.slice(1), {
    cwd: service.cwd ?? root,
    env: { ...process.env, ...service.env },
    stdio: ['ignore', service.ready ? out : 'pipe', out],
    detached: true,
  });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  const running = { ...service, child, exited, done: false };
  exited.then(() => {
    running.done = true;
  });
  const ready = service.ready
    ? waitForHttp(service.ready, exited)
    : new Promise((resolve, reject) => {
        let text = '';
        child.stdout.on('data', (chunk) => {
          text += chunk;
          if (text.includes('\n')) resolve();
        });
        exited.then(() => reject(new Error(`${service.name} stopped before it was ready (see ${logDir}/${service.name}.log)`)));
      });
  return { running, ready };
}

async function waitForHttp(url, exited) {
  let stopped = false;
  exited.then(() => {
    stopped = true;
  });
  const deadline = Date.now() + READY_TIMEOUT_MS;
  while (Date.now() < deadline) {
    if (stopped) throw new Error(`the emulator stopped before it was ready (see ${logDir}/auth.log)`);
    try {
      await fetch(url, { signal: AbortSignal.timeout(1000) });
      return;
    } catch {
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
  }
  throw new Error(`no answer from ${url} within ${READY_TIMEOUT_MS / 1000} s`);
}

/** Stops every service: its signal to the whole group, then SIGKILL after the grace time. */
async function stopAll(services) {
  for (const service of services) {
    if (!service.done) {
      try {
        process.kill(-service.child.pid, service.stopSignal ?? 'SIGTERM');
      } catch {
        // already gone
      }
    }
  }
  await Promise.all(
    services.map(async (service) => {
      const timer = setTimeout(() => {
        try {
          process.kill(-service.child.pid, 'SIGKILL');
        } catch {
          // already gone
        }
      }, STOP_GRACE_MS);
      await service.exited;
      clearTimeout(timer);
      // Whatever the leader left behind in its group goes too.
      try {
        process.kill(-service.child.pid, 'SIGKILL');
      } catch {
        // nothing left
      }
    }),
  );
}

async function run(command) {
  const p = await ports();
  const saved = JSON.parse(readFileSync(portsFile, 'utf8'));
  if (SERVICES.some((name) => saved[name] !== p[name])) {
    log('a port of the last build is taken by another program: run scripts/setup-and-run.sh again to build for new ports');
  }
  mkdirSync(logDir, { recursive: true });
  mkdirSync(stateDir, { recursive: true, mode: 0o700 });
  mkdirSync(path.join(buildDir, 'releases'), { recursive: true });
  mkdirSync(path.join(buildDir, 'tmp'), { recursive: true });
  const emulatorTmp = mkdtempSync(path.join(buildDir, 'tmp', 'emulator-'));
  const [emulatorPort, hubPort, loggingPort] = [await freePort(), await freePort(), await freePort()];
  let front;
  try {
    front = await startEmulatorFront(p.auth, emulatorPort);
  } catch (error) {
    log(`cannot listen on ${origin(p.auth)}: ${error.message}`);
    process.exit(1);
  }
  const started = commands(p, emulatorPort, hubPort, loggingPort, emulatorTmp).map(start);
  const services = started.map((s) => s.running);

  let stopping = null;
  const stop = () => {
    stopping ??= Promise.all([stopAll(services), new Promise((resolve) => front.close(resolve))]).then(() =>
      rmSync(emulatorTmp, { recursive: true, force: true }),
    );
    front.closeAllConnections?.();
    return stopping;
  };
  let app = null;
  for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
    process.on(signal, () => {
      if (app && app.exitCode === null) app.kill(signal === 'SIGHUP' ? 'SIGTERM' : signal);
      stop().then(() => process.exit(130));
    });
  }

  try {
    await Promise.all(started.map((s) => s.ready));
  } catch (error) {
    log(error.message);
    await stop();
    process.exit(1);
  }
  log(`ready: ${SERVICES.filter((name) => name !== 'auth').map((name) => `${name} ${origin(p[name])}`).join(', ')}, Firebase Auth emulator ${origin(p.auth)}`);

  if (command.length === 0) {
    await new Promise(() => {});
  }
  app = spawn(command[0], command.slice(1), { stdio: 'inherit', env: { ...process.env, ...runEnvironment(p) } });
  const outcome = await new Promise((resolve) => {
    app.once('exit', (code, signal) => resolve({ code, signal }));
    app.once('error', (error) => {
      log(`cannot start ${command[0]}: ${error.message}`);
      resolve({ code: 127, signal: null });
    });
  });
  await stop();
  process.exit(outcome.code ?? 1);
}

/** The default of the web UI's contentHost setting, the host the shipped data files name. */
function defaultContentHost() {
  const text = readFileSync(path.join(root, 'web', 'settings.ts'), 'utf8');
  const match = /NEXT_PUBLIC_CONTENT_HOST,\s*'([^']+)'/.exec(text);
  if (!match) throw new Error('cannot find the default content host in web/settings.ts');
  return match[1].replace(/\/+$/, '');
}

function pointData(exportDir, host) {
  const from = `${defaultContentHost()}/`;
  const to = `${host}/`;
  const walk = (value) => {
    if (typeof value === 'string') return value.startsWith(from) ? to + value.slice(from.length) : value;
    if (Array.isArray(value)) return value.map(walk);
    if (value && typeof value === 'object') return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, walk(v)]));
    return value;
  };
  let files = 0;
  const visit = (dir) => {
    if (!existsSync(dir)) return;
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const file = path.join(dir, entry.name);
      if (entry.isDirectory()) visit(file);
      else if (entry.name.endsWith('.json')) {
        const text = readFileSync(file, 'utf8');
        writeFileSync(file, `${JSON.stringify(walk(JSON.parse(text)), null, 2)}\n`);
        files += 1;
      }
    }
  };
  visit(path.join(exportDir, 'data'));
  log(`${files} data files now name ${host}`);
}

const [verb, ...rest] = process.argv.slice(2);
if (verb === 'point-data' && rest.length === 2) {
  pointData(path.resolve(rest[0]), rest[1].replace(/\/+$/, ''));
} else if (verb === 'settings') {
  const settings = buildSettings(await ports());
  for (const [name, value] of Object.entries(settings)) console.log(`${name}=${value}`);
} else if (verb === 'run') {
  await run(rest[0] === '--' ? rest.slice(1) : rest);
} else {
  console.error('usage: node scripts/local-services.mjs settings | point-data DIR HOST | run [-- COMMAND ARGS...]');
  process.exit(2);
}
