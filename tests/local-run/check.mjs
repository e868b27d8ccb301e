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
// After every step no service process and no listening port is left.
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
const env = { ...process.env, HOME: home, NO_AT_BRIDGE: '1', PAVIX_CHECK_SHOTS: shots };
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
    const side = during ? during() : Promise.resolve(undefined);
    child.on('exit', async (code) => {
      const line = out.split('\n').find((l) => l.startsWith('SELFTEST '));
      const report = line ? JSON.parse(line.slice('SELFTEST '.length)) : null;
      writeFileSync(path.join(shots, `${name}.log`), `${out}\n--- stderr\n${errors}`);
      resolve({ code, report, startedAt, side: await side });
    });
  });
}

// ---- What is left after a run: processes of this checkout's services and their ports.
function leftovers() {
  const processes = [];
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    let cmdline = '';
    try {
      cmdline = readFileSync(`/proc/${pid}/cmdline`, 'utf8').replace(/\0/g, ' ');
    } catch {
      continue;
    }
    if (cmdline.includes(path.join(root, 'tests', 'fakes')) || cmdline.includes(path.join(root, 'build', 'local', 'firebase.local.json'))) {
      processes.push(`${pid} ${cmdline.trim()}`);
    }
  }
  const ports = Object.values(JSON.parse(readFileSync(path.join(root, 'build', 'local', 'ports.json'), 'utf8')));
  const listening = execFileSync('ss', ['-Hltn'], { encoding: 'utf8' })
    .split('\n')
    .filter((line) => ports.some((port) => line.includes(`127.0.0.1:${port} `)));
  return { processes, listening };
}

function checkClean(step) {
  const left = leftovers();
  check(left.processes.length === 0 && left.listening.length === 0, `${step}: no service process or listening port left ${JSON.stringify(left)}`);
}

// ---- MPRIS over gdbus.
const gdbus = (...args) => execFileSync('gdbus', ['call', '--session', ...args], { encoding: 'utf8', timeout: 10_000 });
const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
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
const player = (name, method) => gdbus('--dest', name, '--object-path', '/org/mpris/MediaPlayer2', '--method', `org.mpris.MediaPlayer2.Player.${method}`);
const titleOf = (name) => /'xesam:title': <'([^']*)'>/.exec(property(name, 'org.mpris.MediaPlayer2.Player', 'Metadata'))?.[1] ?? null;

async function driveMediaControls() {
  const name = await poll(() => {
    const names = gdbus('--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.ListNames');
    return /'(org\.mpris\.MediaPlayer2\.[^']+)'/.exec(names)?.[1];
  }, 900_000); // the run command may rebuild first
  if (!name) return { error: 'no MPRIS player on the session bus' };
  const playing = await poll(() => titleOf(name) && /Playing/.test(property(name, 'org.mpris.MediaPlayer2.Player', 'PlaybackStatus')), 60_000);
  const seen = {
    busName: name,
    identity: /<'([^']*)'>/.exec(property(name, 'org.mpris.MediaPlayer2', 'Identity'))?.[1],
    desktopEntry: /<'([^']*)'>/.exec(property(name, 'org.mpris.MediaPlayer2', 'DesktopEntry'))?.[1],
    metadata: property(name, 'org.mpris.MediaPlayer2.Player', 'Metadata').trim(),
    playing: Boolean(playing),
  };
  seen.title = titleOf(name);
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
  const { report, startedAt, side: media } = await runStep('feed', { viaRunCommand: true, during: driveMediaControls });
  const result = report?.result ?? {};
  results.feed = { result, media, report: report?.ok };
  check(report?.ok && result.track && result.track.later > result.track.first, `feed: a catalog track plays (${result.track?.title}, ${result.track?.first?.toFixed(2)} s -> ${result.track?.later?.toFixed(2)} s)`);
  if (result.track) {
    results.firstAudibleMs = result.track.audibleAt - startedAt;
    console.log(`     run command to the first audible track: ${results.firstAudibleMs} ms`);
  }
  check(media?.identity === 'Pavix Music', `MPRIS Identity "${media?.identity}" (bus name ${media?.busName})`);
  check(media?.desktopEntry === 'com.pavix.player', `MPRIS DesktopEntry "${media?.desktopEntry}"`);
  check(media?.title === result.track?.title && media?.artist === 'Pavix Music', `MPRIS title and artist: ${media?.title} / ${media?.artist}`);
  check(media?.titleAfterNext && media.titleAfterNext === result.nextTitle, `MPRIS Next moves the feed on: ${media?.titleAfterNext} / feed ${result.nextTitle}`);
  check(media?.statusAfterPause === 'Paused' && result.paused, 'MPRIS Pause pauses the feed');
  checkClean('feed');
}
{
  const { report } = await runStep('signin');
  results.signin = report;
  const browserLog = existsSync(path.join(shots, 'system-browser.log')) ? readFileSync(path.join(shots, 'system-browser.log'), 'utf8') : '';
  check(/button: .*Continue as Test Listener/.test(browserLog), `the system browser showed the stand-in's "Continue as" page (${browserLog.split('\n').filter(Boolean).length} notes)`);
  check(report?.ok && /\/desktop-auth/.test(report?.landed ?? ''), `signin: the window landed on ${report?.landed?.replace(/#.*/, '#…')}`);
  checkClean('signin');
}
{
  const { report } = await runStep('playlist');
  const result = report?.result ?? {};
  results.playlist = result;
  check(result.user === 'Test Listener', `playlist: the user in the title bar: ${result.user}`);
  check(Boolean(result.count) && !result.error, `playlist: "${PLAYLIST}" made and "${result.saved}" saved into it (${result.count}) ${result.error ?? ''}`);
  checkClean('playlist');
}
{
  const state = path.join(home, '.local', 'share', 'com.pavix.player', 'local-services', 'community.json');
  const saved = existsSync(state) ? JSON.parse(readFileSync(state, 'utf8')) : null;
  check(Boolean(saved), `the community state file is readable: ${state}`);
  const { report } = await runStep('restart');
  const result = report?.result ?? {};
  results.restart = result;
  check(result.user === 'Test Listener' && result.count?.startsWith('1 ') && result.tracks?.includes(results.playlist?.saved), `restart: still signed in, "${PLAYLIST}" holds ${JSON.stringify(result.tracks)}`);
  checkClean('restart');
}
for (const step of ['search', 'shorts', 'tiktok']) {
  if (!existsSync(path.join(here, `${step}.js`))) continue;
  const { report } = await runStep(step);
  const result = report?.result ?? {};
  results[step] = result;
  const shown = step === 'search' ? result.titles?.length > 0 && Boolean(result.playing) : true;
  check(report?.ok && !result.error && shown, `${step}: ${JSON.stringify(result)}`);
  checkClean(step);
}

writeFileSync(path.join(shots, 'results.json'), `${JSON.stringify(results, null, 2)}\n`);
console.log(`screenshots and logs: ${shots}`);
if (!failed) rmSync(home, { recursive: true, force: true });
process.exit(failed ? 1 : 0);
