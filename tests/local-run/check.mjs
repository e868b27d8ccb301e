// Checks of the whole product on one machine, in the real window against the
// local services (build/local, as scripts/setup-and-run.sh builds it), on a
// scratch home folder. Each step is one start of the app with a script
// (--self-test) and a screenshot, in this order:
//   feed      scripts/setup-and-run.sh itself: a catalog track plays; the
//             desktop's media controls (MPRIS on the session bus) name the
//             app and the track, and Next and Pause act on the feed
//   signin    the account button, the stand-in Google's page in the system
//             browser (tests/local-run/system-browser.mjs), back in the app
//   playlist  the user in the title bar; a playlist made, a track saved
//   restart   after quitting: the playlist and its track are still there
//   search    rows for a query in the library's Search tab, and
//             "Play now" plays the YouTube embed stand-in
//   shorts    the Shorts panel plays a trending video in the embed stand-in
//   tiktok    the TikTok Music panel plays a channel file's video
// After every step no service process and no listening port is left of the
// ones the step started (a second local set of services may run beside the
// check: its processes and ports are not counted).
//
// Run: tests/local-run/check.sh [SHOTS_DIR]  (Xvfb, a session bus, the port-3001 lock)
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { pageHelpers } from './page-helpers.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..', '..');
const shots = path.resolve(process.argv[2] ?? path.join(root, 'build', 'local', 'check'));
mkdirSync(shots, { recursive: true });
const PLAYLIST = 'Road Trip';

if (!process.env.DISPLAY || !process.env.DBUS_SESSION_BUS_ADDRESS) {
  console.error('run through tests/local-run/check.sh (needs a display and a session bus)');
  process.exit(2);
}

// A scratch home: data, cache and the desktop's choice of browser.
const home = mkdtempSync(path.join(tmpdir(), 'pavix-local-check-'));
const applications = path.join(home, '.local', 'share', 'applications');
mkdirSync(applications, { recursive: true });
mkdirSync(path.join(home, '.config'), { recursive: true });
writeFileSync(
  path.join(applications, 'pavix-check-browser.desktop'),
  `[Desktop Entry]\nType=Application\nName=Check Browser\nExec=${process.execPath} ${path.join(here, 'system-browser.mjs')} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n`,
);
writeFileSync(
  path.join(home, '.config', 'mimeapps.list'),
  '[Default Applications]\nx-scheme-handler/http=pavix-check-browser.desktop\nx-scheme-handler/https=pavix-check-browser.desktop\n',
);
// Every process a step starts inherits this mark: what is left after a step
// is told from other processes of the machine (a second local set of services
// from this checkout, say) by its environment.
const runMark = `${path.basename(home)}-${process.pid}`;
const env = { ...process.env, HOME: home, NO_AT_BRIDGE: '1', PAVIX_CHECK_SHOTS: shots, PAVIX_LOCAL_CHECK_RUN: runMark };
for (const name of ['XDG_DATA_HOME', 'XDG_CACHE_HOME', 'XDG_CONFIG_HOME', 'XDG_STATE_HOME']) delete env[name];

const results = {};
let failed = false;
const check = (ok, message) => {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${message}`);
  if (!ok) failed = true;
};

/** One start of the app with a step's script; resolves to the self-test report and the run's wall times. */
function runStep(name, { viaRunCommand = false, during } = {}) {
  const script = path.join(shots, `${name}.selftest.js`);
  writeFileSync(
    script,
    `const PLAYLIST = ${JSON.stringify(PLAYLIST)};\n${pageHelpers()}\n${readFileSync(path.join(here, `${name}.js`), 'utf8')}`,
  );
  const appArgs = [`--self-test=${script}`, `--screenshot=${path.join(shots, `${name}.png`)}`, '--self-test-timeout=150'];
  const argv = viaRunCommand
    ? [path.join(root, 'scripts', 'setup-and-run.sh'), ...appArgs]
    : [process.execPath, path.join(root, 'scripts', 'local-services.mjs'), 'run', '--', path.join(root, 'build', 'local', 'pavix-music'), ...appArgs];
  const listeningBefore = listeners();
  const startedAt = Date.now();
  return new Promise((resolve) => {
    const child = spawn(argv[0], argv.slice(1), { cwd: root, env, stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
    });
    let errors = '';
    child.stderr.on('data', (chunk) => {
      errors += chunk;
    });
    // A side task that fails is a failed check, not the end of the run. It
    // may wait for a line of the app's output (the page's console goes to
    // standard error).
    const printed = (text) => out.includes(text) || errors.includes(text);
    const side = during ? during(printed).catch((error) => ({ error: String(error) })) : Promise.resolve(undefined);
    child.on('exit', async (code) => {
      const line = out.split('\n').find((l) => l.startsWith('SELFTEST '));
      const report = line ? JSON.parse(line.slice('SELFTEST '.length)) : null;
      writeFileSync(path.join(shots, `${name}.log`), `${out}\n--- stderr\n${errors}`);
      resolve({ code, report, startedAt, listeningBefore, side: await side });
    });
  });
}

// ---- What is left after a run: service processes the step started, and
// listening ports of the local services that were not listening before it.
function markedProcesses() {
  const marked = `PAVIX_LOCAL_CHECK_RUN=${runMark}`;
  const processes = [];
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    let environ = '';
    let cmdline = '';
    try {
      environ = readFileSync(`/proc/${pid}/environ`, 'utf8');
      cmdline = readFileSync(`/proc/${pid}/cmdline`, 'utf8').replace(/\0/g, ' ');
    } catch {
      continue;
    }
    const service = cmdline.includes(path.join(root, 'tests', 'fakes')) || cmdline.includes(path.join(root, 'build', 'local', 'firebase.local.json'));
    if (service && environ.split('\0').includes(marked)) processes.push(`${pid} ${cmdline.trim()}`);
  }
  return processes;
}

const listeners = () => new Set(execFileSync('ss', ['-Hltn'], { encoding: 'utf8' }).split('\n').map((line) => line.split(/\s+/)[3]).filter(Boolean));

function leftovers(listeningBefore) {
  const ports = Object.values(JSON.parse(readFileSync(path.join(root, 'build', 'local', 'ports.json'), 'utf8')));
  const listening = [...listeners()].filter((address) => !listeningBefore.has(address) && ports.some((port) => address === `127.0.0.1:${port}`));
  return { processes: markedProcesses(), listening };
}

function checkClean(step, listeningBefore) {
  const left = leftovers(listeningBefore);
  check(left.processes.length === 0 && left.listening.length === 0, `${step}: no service process or listening port left ${JSON.stringify(left)}`);
}

// ---- MPRIS over gdbus.
const AUDIBLE_MARK = 'PAVIX_LOCAL_CHECK audible';
const gdbus = (...args) => execFileSync('gdbus', ['call', '--session', ...args], { encoding: 'utf8', timeout: 10_000 });
const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
/** A read's answer, asked again while the player is too busy to answer in time (null when it never does). */
async function read(probe, ms = 60_000) {
  const until = Date.now() + ms;
  for (;;) {
    try {
      return probe();
    } catch {
      if (Date.now() >= until) return null;
    }
    await wait(250);
  }
}
async function poll(probe, ms) {
  const until = Date.now() + ms;
  while (Date.now() < until) {
    try {
      const value = probe();
      if (value) return value;
    } catch {
      // not there yet
    }
    await wait(250);
  }
  return null;
}
const property = (name, iface, prop) =>
  gdbus('--dest', name, '--object-path', '/org/mpris/MediaPlayer2', '--method', 'org.freedesktop.DBus.Properties.Get', iface, prop);
// A command is sent once (asked again, a Next could skip two tracks), with
// time for a busy player to answer.
const player = (name, method) =>
  execFileSync('gdbus', ['call', '--session', '--timeout', '60', '--dest', name, '--object-path', '/org/mpris/MediaPlayer2', '--method', `org.mpris.MediaPlayer2.Player.${method}`], {
    encoding: 'utf8',
    timeout: 70_000,
  });
const titleOf = (name) => /'xesam:title': <'([^']*)'>/.exec(property(name, 'org.mpris.MediaPlayer2.Player', 'Metadata'))?.[1] ?? null;

async function driveMediaControls(printed) {
  const name = await poll(() => {
    const names = gdbus('--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.ListNames');
    return /'(org\.mpris\.MediaPlayer2\.[^']+)'/.exec(names)?.[1];
  }, 900_000); // the run command may rebuild first
  if (!name) return { error: 'no MPRIS player on the session bus' };
  // The page first notes the track it hears (feed.js); only then do the
  // controls read it and move the feed on.
  if (!(await poll(() => printed(AUDIBLE_MARK), 120_000))) return { busName: name, error: 'the page heard no track' };
  const playing = await poll(() => titleOf(name) && /Playing/.test(property(name, 'org.mpris.MediaPlayer2.Player', 'PlaybackStatus')), 60_000);
  const seen = {
    busName: name,
    identity: await read(() => /<'([^']*)'>/.exec(property(name, 'org.mpris.MediaPlayer2', 'Identity'))?.[1]),
    desktopEntry: await read(() => /<'([^']*)'>/.exec(property(name, 'org.mpris.MediaPlayer2', 'DesktopEntry'))?.[1]),
    metadata: (await read(() => property(name, 'org.mpris.MediaPlayer2.Player', 'Metadata').trim())) ?? '',
    playing: Boolean(playing),
  };
  seen.title = await read(() => titleOf(name));
  seen.artist = /'xesam:artist': <\['([^']*)'/.exec(seen.metadata)?.[1] ?? null;
  player(name, 'Next');
  seen.titleAfterNext = await poll(() => {
    const title = titleOf(name);
    return title && title !== seen.title ? title : null;
  }, 60_000);
  player(name, 'Pause');
  seen.statusAfterPause = await poll(() => /Paused/.test(property(name, 'org.mpris.MediaPlayer2.Player', 'PlaybackStatus')) && 'Paused', 20_000);
  return seen;
}

// ---- The steps.
{
  const { report, startedAt, listeningBefore, side: media } = await runStep('feed', { viaRunCommand: true, during: driveMediaControls });
  const result = report?.result ?? {};
  results.feed = { result, media, report: report?.ok };
  check(report?.ok && result.track && result.track.later > result.track.first, `feed: a catalog track plays (${result.track?.title}, ${result.track?.first?.toFixed(2)} s -> ${result.track?.later?.toFixed(2)} s)`);
  if (result.track) {
    results.firstAudibleMs = result.track.audibleAt - startedAt;
    console.log(`     run command to the first audible track: ${results.firstAudibleMs} ms`);
  }
  check(media?.identity === 'Pavix Music', `MPRIS Identity "${media?.identity}" (bus name ${media?.busName})`);
  // The bus name is where the app's identifier reaches the media controls
  // (the program name, as in the window's class); WebKitGTK leaves the
  // DesktopEntry property empty (README, "On Linux"): it may stay empty, but
  // never name another entry.
  check(/^org\.mpris\.MediaPlayer2\.com\.pavix\.player(\.|$)/.test(media?.busName ?? ''), `MPRIS bus name carries the identifier: ${media?.busName}`);
  check(media?.desktopEntry === '' || media?.desktopEntry === 'com.pavix.player', `MPRIS DesktopEntry "${media?.desktopEntry}" (WebKitGTK leaves it empty)`);
  check(media?.title === result.track?.title && media?.artist === 'Pavix Music', `MPRIS title and artist: ${media?.title} / ${media?.artist}`);
  check(media?.titleAfterNext && media.titleAfterNext === result.nextTitle, `MPRIS Next moves the feed on: ${media?.titleAfterNext} / feed ${result.nextTitle}`);
  check(media?.statusAfterPause === 'Paused' && result.paused, 'MPRIS Pause pauses the feed');
  checkClean('feed', listeningBefore);
}
{
  const { report, listeningBefore } = await runStep('signin');
  results.signin = report;
  const browserLog = existsSync(path.join(shots, 'system-browser.log')) ? readFileSync(path.join(shots, 'system-browser.log'), 'utf8') : '';
  check(/button: .*Continue as Test Listener/.test(browserLog), `the system browser showed the stand-in's "Continue as" page (${browserLog.split('\n').filter(Boolean).length} notes)`);
  check(report?.ok && /\/desktop-auth/.test(report?.landed ?? ''), `signin: the window landed on ${report?.landed?.replace(/#.*/, '#…')}`);
  checkClean('signin', listeningBefore);
}
{
  const { report, listeningBefore } = await runStep('playlist');
  const result = report?.result ?? {};
  results.playlist = result;
  check(result.user === 'Test Listener', `playlist: the user in the title bar: ${result.user}`);
  check(Boolean(result.count) && !result.error, `playlist: "${PLAYLIST}" made and "${result.saved}" saved into it (${result.count}) ${result.error ?? ''}`);
  checkClean('playlist', listeningBefore);
}
{
  const state = path.join(home, '.local', 'share', 'com.pavix.player', 'local-services', 'community.json');
  const saved = existsSync(state) ? JSON.parse(readFileSync(state, 'utf8')) : null;
  check(Boolean(saved), `the community state file is readable: ${state}`);
  const { report, listeningBefore } = await runStep('restart');
  const result = report?.result ?? {};
  results.restart = result;
  check(result.user === 'Test Listener' && result.count?.startsWith('1 ') && result.tracks?.includes(results.playlist?.saved), `restart: still signed in, "${PLAYLIST}" holds ${JSON.stringify(result.tracks)}`);
  checkClean('restart', listeningBefore);
}
for (const step of ['search', 'shorts', 'tiktok']) {
  if (!existsSync(path.join(here, `${step}.js`))) continue;
  const { report, listeningBefore } = await runStep(step);
  const result = report?.result ?? {};
  results[step] = result;
  const shown = step === 'search' ? result.titles?.length > 0 && Boolean(result.playing) : true;
  check(report?.ok && !result.error && shown, `${step}: ${JSON.stringify(result)}`);
  checkClean(step, listeningBefore);
}

writeFileSync(path.join(shots, 'results.json'), `${JSON.stringify(results, null, 2)}\n`);
console.log(`screenshots and logs: ${shots}`);
if (!failed) rmSync(home, { recursive: true, force: true });
process.exit(failed ? 1 : 0);
