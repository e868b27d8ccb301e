// Time from the run command's start to the first audible track, everything
// already built: scripts/setup-and-run.sh (its set-up finds nothing to do,
// the local services start, the app starts, the feed downloads and plays its
// first catalog track) until the engine's audio position has moved past
// 0.3 s. Three runs on one scratch home: the first makes the media cache,
// the later ones find it.
//
// Run: flock /tmp/pavix-port-3001.lock xvfb-run -a node bench/local_run_bench.mjs
// (after scripts/setup-and-run.sh or scripts/setup.sh --local has built once)
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { pageHelpers } from '../tests/local-run/page-helpers.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const home = mkdtempSync(path.join(tmpdir(), 'pavix-local-bench-'));
const script = path.join(home, 'first-audible.js');
writeFileSync(
  script,
  `${pageHelpers()}\nreturn { track: await audibleTrack(60000) };\n`,
);
const env = { ...process.env, HOME: home, NO_AT_BRIDGE: '1' };
for (const name of ['XDG_DATA_HOME', 'XDG_CACHE_HOME', 'XDG_CONFIG_HOME']) delete env[name];

function once() {
  const startedAt = Date.now();
  const child = spawn(path.join(root, 'scripts', 'setup-and-run.sh'), [`--self-test=${script}`, '--self-test-timeout=120'], {
    cwd: root,
    env,
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  let out = '';
  child.stdout.on('data', (chunk) => {
    out += chunk;
  });
  return new Promise((resolve) => {
    child.on('exit', () => {
      const line = out.split('\n').find((l) => l.startsWith('SELFTEST '));
      const track = line ? JSON.parse(line.slice(9)).result?.track : null;
      resolve(track ? { ms: track.audibleAt - startedAt, title: track.title, totalMs: Date.now() - startedAt } : null);
    });
  });
}

const runs = [];
for (let i = 0; i < 3; i += 1) {
  const run = await once();
  runs.push(run);
  console.log(run ? `run ${i + 1}: first audible track after ${run.ms} ms (${run.title}); the whole run with shut-down ${run.totalMs} ms` : `run ${i + 1}: no audible track`);
}
const times = runs.filter(Boolean).map((r) => r.ms).sort((a, b) => a - b);
if (times.length) console.log(`median: ${times[Math.floor(times.length / 2)]} ms from scripts/setup-and-run.sh to the first audible track`);
rmSync(home, { recursive: true, force: true });
