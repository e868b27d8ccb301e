// The local set of services and the desktop install, without the window:
// the community stand-in's state file survives being killed mid-write, the
// run script leaves no process or port behind, and install then uninstall
// on a scratch home leaves nothing behind (the launcher starts the app).
//
// Run: node --test tests/local-run/services.test.mjs  (PAVIX_APP: a built pavix-music
// next to its webext/ folder; the app's start holds the machine-wide port-3001 lock)
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import test from 'node:test';
import assert from 'node:assert/strict';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const scratch = (name) => mkdtempSync(path.join(tmpdir(), `pavix-${name}-`));

/** An unsigned ID token as the Firebase Auth emulator mints them. */
function emulatorToken(uid) {
  const part = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
  const claims = { aud: 'demo-pavix', iss: 'https://securetoken.google.com/demo-pavix', exp: Math.floor(Date.now() / 1000) + 3600, user_id: uid };
  return `${part({ alg: 'none', typ: 'JWT' })}.${part(claims)}.`;
}

/** Starts a stand-in alone, as a user would; resolves once it prints its base URL. */
function startAlone(file, args) {
  const child = spawn(process.execPath, [path.join(root, 'tests', 'fakes', file), '--port', '0', ...args], { stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  return new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve({ child, exited, baseUrl: text.trim() });
    });
    exited.then(() => reject(new Error(`${file} stopped before printing its address`)));
  });
}

test('the community stand-in killed while it writes keeps every earlier playlist', async () => {
  const dir = scratch('community-state');
  const stateFile = path.join(dir, 'community.json');
  const headers = { Authorization: `Bearer ${emulatorToken('listener')}`, 'Content-Type': 'application/json' };
  try {
    for (const [round, killAfterMs] of [10, 40].entries()) {
      const service = await startAlone('community-service.mjs', ['--state', stateFile]);
      const api = `${service.baseUrl}/api/music/playlists`;
      const created = await fetch(api, { method: 'POST', headers, body: JSON.stringify({ name: `Kept ${round}` }) });
      assert.equal(created.status, 200);
      const { data: playlist } = await created.json();
      // Large writes in flight, then the process dies without warning.
      const big = { id: 'x', title: 'x'.repeat(64 * 1024) };
      const writes = Array.from({ length: 20 }, (_, i) =>
        fetch(`${api}/${playlist.id}/tracks`, { method: 'POST', headers, body: JSON.stringify({ track: { ...big, id: `t${i}` } }) }).catch(() => null),
      );
      await new Promise((resolve) => setTimeout(resolve, killAfterMs));
      service.child.kill('SIGKILL');
      await service.exited;
      await Promise.all(writes);

      const saved = JSON.parse(readFileSync(stateFile, 'utf8'));
      const names = saved.playlists.listener.map((p) => p.name);
      for (let earlier = 0; earlier <= round; earlier += 1) assert.ok(names.includes(`Kept ${earlier}`), `round ${round}: ${names}`);

      // A new start serves what the file holds.
      const again = await startAlone('community-service.mjs', ['--state', stateFile]);
      const listed = await (await fetch(api.replace(service.baseUrl, again.baseUrl), { headers })).json();
      assert.deepEqual(listed.data.map((p) => p.name), names);
      again.child.kill('SIGTERM');
      await again.exited;
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('the run script starts every service and leaves no process or listening port when its command ends', async () => {
  const home = scratch('local-run-home');
  const localDir = path.join(home, 'build-local');
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: '', XDG_CACHE_HOME: '', PAVIX_LOCAL_DIR: localDir };
  try {
    const settings = Object.fromEntries(
      execFileSync(process.execPath, [path.join(root, 'scripts', 'local-services.mjs'), 'settings'], { encoding: 'utf8', env })
        .trim()
        .split('\n')
        .map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)]),
    );
    const ports = Object.values(JSON.parse(readFileSync(path.join(localDir, 'ports.json'), 'utf8')));
    // The command: every service answers, then it ends with 7.
    const probe = `
      const urls = ${JSON.stringify([
        `${settings.NEXT_PUBLIC_CONTENT_HOST}/covers/background-music/1047.jpg`,
        `${settings.NEXT_PUBLIC_COMMUNITY_SERVICE_URL}/api/music/public-channels`,
        `${settings.NEXT_PUBLIC_AI_SERVICE_URL}/api/v1/trending/music?lang=en&limit=3&offset=0`,
        `${settings.NEXT_PUBLIC_YOUTUBE_EMBED_HOST}/embed/x`,
        settings.PAVIX_LOCAL_UPDATE_ENDPOINT,
        settings.NEXT_PUBLIC_FIREBASE_AUTH_EMULATOR_URL,
      ])};
      const answers = await Promise.all(urls.map(async (u) => (await fetch(u)).status));
      const env = process.env.PAVIX_GOOGLE_AUTH_ENDPOINT && process.env.GOOGLE_OAUTH_CLIENT_ID ? 'env' : 'no env';
      console.log(JSON.stringify({ answers, env }));
      process.exit(7);`;
    const run = spawn(process.execPath, [path.join(root, 'scripts', 'local-services.mjs'), 'run', '--', process.execPath, '--input-type=module', '-e', probe], {
      env,
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    let out = '';
    run.stdout.on('data', (chunk) => {
      out += chunk;
    });
    const code = await new Promise((resolve) => run.once('exit', resolve));
    assert.equal(code, 7, 'the command\'s exit code is the script\'s');
    const seen = JSON.parse(out.trim().split('\n').pop());
    assert.deepEqual(seen, { answers: [200, 200, 200, 200, 204, 200], env: 'env' });

    const listening = execFileSync('ss', ['-Hltn'], { encoding: 'utf8' });
    for (const port of ports) assert.doesNotMatch(listening, new RegExp(`127\\.0\\.0\\.1:${port}\\s`), `port ${port} still listens`);
    const mine = readdirSync('/proc')
      .filter((pid) => /^\d+$/.test(pid))
      .map((pid) => {
        try {
          return readFileSync(`/proc/${pid}/cmdline`, 'utf8').replace(/\0/g, ' ');
        } catch {
          return '';
        }
      })
      .filter((cmd) => cmd.includes(home) || ports.some((port) => cmd.includes(`--port ${port} `)));
    assert.deepEqual(mine, []);
    // State lives under the user's data folder.
    assert.ok(existsSync(path.join(home, '.local', 'share', 'com.pavix.player', 'local-services', 'auth-emulator')));
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});

/** Every path below `dir` with its kind, sorted. */
function tree(dir) {
  const out = [];
  const walk = (at) => {
    for (const name of readdirSync(at)) {
      const full = path.join(at, name);
      const kind = statSync(full, { throwIfNoEntry: false })?.isDirectory() ? 'dir' : 'file';
      out.push(`${kind} ${path.relative(dir, full)}`);
      if (kind === 'dir') walk(full);
    }
  };
  walk(dir);
  return out.sort();
}

const appBuild = process.env.PAVIX_APP ? path.dirname(process.env.PAVIX_APP) : path.join(root, 'build', 'native-test');

test('install puts the app, its desktop entry, icons and launcher in place; uninstall removes exactly those', { skip: !existsSync(path.join(appBuild, 'pavix-music')) && 'no built app' }, async () => {
  const home = scratch('install-home');
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: '' };
  const install = (...args) => execFileSync(path.join(root, 'scripts', 'install.sh'), args, { env, encoding: 'utf8' });
  try {
    writeFileSync(path.join(home, '.profile'), '# the user\'s own\n');
    const before = tree(home);
    install('--build', appBuild);
    const share = path.join(home, '.local', 'share');
    const desktop = path.join(share, 'applications', 'com.pavix.player.desktop');
    for (const file of [
      'share/pavix-music/app/pavix-music',
      'share/pavix-music/app/webext/pavix_asset_extension.so',
      'share/pavix-music/app/.pavix-release',
      'share/applications/com.pavix.player.desktop',
      'share/icons/hicolor/32x32/apps/com.pavix.player.png',
      'share/icons/hicolor/128x128/apps/com.pavix.player.png',
      'share/icons/hicolor/256x256/apps/com.pavix.player.png',
      'bin/pavix-music',
    ]) {
      assert.ok(existsSync(path.join(home, '.local', file)), file);
    }
    execFileSync('desktop-file-validate', [desktop]);
    const entry = readFileSync(desktop, 'utf8');
    assert.match(entry, /^Name=Pavix Music$/m);
    assert.match(entry, /^Icon=com\.pavix\.player$/m);
    assert.match(entry, new RegExp(`^Exec="${path.join(home, '.local', 'bin', 'pavix-music')}"$`, 'm'));
    assert.match(entry, /^StartupWMClass=com\.pavix\.player$/m);

    // Installing again replaces, never doubles; uninstalling leaves the home as it was.
    const installed = tree(home);
    install('--build', appBuild);
    assert.deepEqual(tree(home), installed);
    install('--uninstall');
    assert.deepEqual(tree(home), before);
    install('--build', appBuild);

    // The launcher starts the installed app (a short self-test run in the real window).
    const script = path.join(home, 'probe.js');
    writeFileSync(script, 'return { where: location.href, desktop: window.__PAVIX_DESKTOP__ === true };');
    const output = execFileSync(
      'flock',
      ['/tmp/pavix-port-3001.lock', 'xvfb-run', '-a', path.join(home, '.local', 'bin', 'pavix-music'), `--self-test=${script}`, '--self-test-timeout=60'],
      { env: { ...env, NO_AT_BRIDGE: '1', ASAN_OPTIONS: 'detect_leaks=0' }, encoding: 'utf8' },
    );
    const report = JSON.parse(output.split('\n').find((line) => line.startsWith('SELFTEST ')).slice('SELFTEST '.length));
    assert.equal(report.ok, true);
    assert.deepEqual(report.result, { where: 'http://localhost:3001/', desktop: true });
    assert.equal(report.executable, path.join(share, 'pavix-music', 'app', 'pavix-music'));
    rmSync(script);

    install('--uninstall');
    // Nothing the install added is left, but the folders that now also hold
    // what the app made when it ran (its data folder, which is the user's).
    const after = tree(home);
    const left = installed
      .filter((line) => !before.includes(line) && after.includes(line))
      .filter((line) => ![' .local', ' .local/share'].some((dir) => line.endsWith(dir)));
    assert.deepEqual(left, []);
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});
