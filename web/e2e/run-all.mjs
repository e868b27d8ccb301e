#!/usr/bin/env node
// Runs every browser test file (e2e/**/*.test.mjs), on one worker or on a few
// at once. The files share one thing that is not theirs alone: the Firebase
// Auth emulator's accounts, which several files clear. So each worker runs
// under an emulator of its own (`firebase emulators:exec`), and runs the files
// one at a time, taking the next one from a common queue (larger files first).
//
//   node e2e/run-all.mjs            (npm run e2e)
//
// PAVIX_E2E_WORKERS sets the number of workers (default: one per two cores
// this process may use, at most three; never more than one per test file).
// A file that has not ended
// within FILE_LIMIT_MS is stopped with everything it started and fails: a
// hang shows as a failure of that file, never as a run that does not end.
// PAVIX_FIREBASE_CONFIG names the emulator configuration of the
// first worker (default firebase.json); worker N takes each of its ports
// plus 3·N, so a configuration whose three ports are consecutive keeps three
// workers within a block of ten ports.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { availableParallelism, tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const webDir = path.resolve(here, '..');
const PROJECT = 'demo-pavix';
const PORT_STEP = 3;
// Only decides how long a hang takes to show: the longest file took about
// 5 minutes on a busy machine.
const FILE_LIMIT_MS = 15 * 60_000;
// After a file's process ended, what it started and left running is stopped;
// its output streams then close at once.
const LEFTOVER_GRACE_MS = 5_000;

/**
 * Takes files from the queue until it is empty; runs each with `node --test`.
 * A lone worker passes the output on as it comes; one of several keeps a
 * file's output until the file ends, so that files do not interleave.
 */
async function work(queueDir, worker, live) {
  // The files run in process groups of their own, which a signal to the
  // worker's group does not reach: the worker passes it on.
  for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
    process.on(signal, () => {
      for (const pid of running) signalGroup(pid, 'SIGTERM');
      process.exit(1);
    });
  }
  const pending = path.join(queueDir, 'pending');
  const results = path.join(queueDir, 'results');
  for (;;) {
    const next = readdirSync(pending).sort()[0];
    if (next === undefined) return;
    const claimed = path.join(queueDir, `claimed-${worker}-${next}`);
    try {
      renameSync(path.join(pending, next), claimed); // atomic: one worker gets each file
    } catch (error) {
      if (error.code === 'ENOENT') continue; // another worker took it
      throw error;
    }
    const file = readFileSync(claimed, 'utf8');
    const started = Date.now();
    if (live) process.stdout.write(`\n==== ${file} (worker ${worker})\n`);
    const { code, output, timedOut } = await runFile(file, live);
    const seconds = Math.round((Date.now() - started) / 1000);
    const verdict = timedOut ? 'TIMED OUT' : code === 0 ? 'ok' : 'FAILED';
    process.stdout.write(`\n==== ${file} (worker ${worker}): ${verdict} in ${seconds} s\n${output}`);
    writeFileSync(path.join(results, encodeURIComponent(file)), `${verdict} ${seconds}\n`);
  }
}

/** The process ids of the files running now, each the leader of its group. */
const running = new Set();

/** Signals every process of a process group; one that has already gone is no error. */
function signalGroup(pid, signal) {
  try {
    process.kill(-pid, signal);
  } catch {
    // The group has no process left.
  }
}

/**
 * Runs one file with `node --test` in a process group of its own, so that
 * whatever it starts (the export's server, stand-ins) can be stopped with it.
 * The runner ends the file once its tests have ended, whatever handles
 * are still open. Resolves once its process ended and its output was read: a
 * file past FILE_LIMIT_MS is stopped, and processes it left running are
 * stopped, since they would hold its output open and keep the worker waiting.
 */
function runFile(file, live) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, ['--test', '--test-force-exit', file], {
      cwd: webDir,
      stdio: ['ignore', 'pipe', 'pipe'],
      detached: true,
    });
    running.add(child.pid);
    let text = '';
    const take = (chunk) => {
      if (live) process.stdout.write(chunk);
      else text += chunk;
    };
    child.stdout.on('data', take);
    child.stderr.on('data', take);
    let timedOut = false;
    const limit = setTimeout(() => {
      timedOut = true;
      take(`\n${file} had not ended after ${FILE_LIMIT_MS / 60_000} minutes: stopped (the test after the last one reported above did not end)\n`);
      signalGroup(child.pid, 'SIGTERM');
      setTimeout(() => signalGroup(child.pid, 'SIGKILL'), LEFTOVER_GRACE_MS).unref();
    }, FILE_LIMIT_MS);
    let exitCode = null;
    let leftovers;
    child.on('exit', (code, signal) => {
      clearTimeout(limit);
      exitCode = code ?? (signal ? 1 : 0);
      signalGroup(child.pid, 'SIGTERM');
      leftovers = setTimeout(() => signalGroup(child.pid, 'SIGKILL'), LEFTOVER_GRACE_MS);
    });
    child.on('close', () => {
      clearTimeout(leftovers);
      running.delete(child.pid);
      resolve({ code: exitCode ?? 1, output: text, timedOut });
    });
    child.on('error', (error) => {
      clearTimeout(limit);
      resolve({ code: 1, output: `${text}\n${file} could not be started: ${error.message}\n`, timedOut: false });
    });
  });
}

/**
 * One worker per two cores this process may use (its CPU affinity counts):
 * each file drives a headless Chromium, which with the page's own work keeps
 * about two cores busy. At most three, the workers a block of ten ports
 * holds; a fourth gained little on eight cores, where the longest file
 * (the feed's) already takes most of the run.
 */
function defaultWorkers() {
  return Math.max(1, Math.min(3, Math.floor(availableParallelism() / 2)));
}

/** The configuration of worker N: the first worker's, every port moved by 3·N. */
function workerConfig(base, worker, dir) {
  if (worker === 0) return base;
  const shift = (value) => {
    if (Array.isArray(value)) return value.map(shift);
    if (!value || typeof value !== 'object') return value;
    return Object.fromEntries(
      Object.entries(value).map(([key, inner]) => [key, key === 'port' && Number.isInteger(inner) ? inner + PORT_STEP * worker : shift(inner)]),
    );
  };
  const file = path.join(dir, `firebase-${worker}.json`);
  writeFileSync(file, JSON.stringify(shift(JSON.parse(readFileSync(base, 'utf8'))), null, 2));
  return file;
}

async function main() {
  const files = readdirSync(here, { recursive: true })
    .filter((name) => name.endsWith('.test.mjs'))
    .map((name) => path.join('e2e', name))
    // Larger files first, so that no long file starts last.
    .sort((a, b) => statSync(path.join(webDir, b)).size - statSync(path.join(webDir, a)).size);
  const asked = Number.parseInt(process.env.PAVIX_E2E_WORKERS ?? '', 10);
  const workers = Math.max(1, Math.min(files.length, Number.isInteger(asked) && asked > 0 ? asked : defaultWorkers()));
  const baseConfig = path.resolve(webDir, process.env.PAVIX_FIREBASE_CONFIG || 'firebase.json');

  const queueDir = mkdtempSync(path.join(tmpdir(), 'pavix-e2e-queue-'));
  mkdirSync(path.join(queueDir, 'pending'));
  mkdirSync(path.join(queueDir, 'results'));
  files.forEach((file, index) => writeFileSync(path.join(queueDir, 'pending', String(index).padStart(4, '0')), file));
  console.log(`${files.length} browser test files on ${workers} worker(s), each under its own Firebase Auth emulator`);

  const started = Date.now();
  const exits = await Promise.all(
    Array.from({ length: workers }, (_, worker) =>
      new Promise((resolve) => {
        const config = workerConfig(baseConfig, worker, queueDir);
        const command = `${JSON.stringify(process.execPath)} e2e/run-all.mjs --worker ${JSON.stringify(queueDir)} ${worker} ${workers === 1 ? 'live' : 'kept'}`;
        const child = spawn(
          path.join(webDir, 'node_modules', '.bin', 'firebase'),
          ['emulators:exec', '--config', config, '--only', 'auth', '--project', PROJECT, command],
          { cwd: webDir, stdio: 'inherit', env: { ...process.env, CI: 'true', NO_UPDATE_NOTIFIER: '1' } },
        );
        child.on('close', (code) => resolve(code ?? 1));
        child.on('error', () => resolve(1));
      }),
    ),
  );

  // Every file must have run: a worker whose emulator did not start leaves
  // its share to the others, and whatever nobody ran fails the run.
  const results = Object.fromEntries(
    readdirSync(path.join(queueDir, 'results')).map((name) => [name, readFileSync(path.join(queueDir, 'results', name), 'utf8').trim()]),
  );
  console.log(`\n==== browser test files (${Math.round((Date.now() - started) / 1000)} s on ${workers} worker(s))`);
  let failed = exits.some((code) => code !== 0);
  for (const file of [...files].sort()) {
    const result = results[encodeURIComponent(file)] ?? 'NOT RUN';
    if (!result.startsWith('ok')) failed = true;
    console.log(`  ${result.padEnd(12)} ${file}`);
  }
  rmSync(queueDir, { recursive: true, force: true });
  process.exit(failed ? 1 : 0);
}

if (process.argv[2] === '--worker') {
  await work(process.argv[3], process.argv[4], process.argv[5] === 'live');
} else {
  await main();
}
