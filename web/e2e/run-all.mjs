#!/usr/bin/env node
// Runs every browser test file (e2e/**/*.test.mjs), on one worker or on a few
// at once. The files share one thing that is not theirs alone: the Firebase
// Auth emulator's accounts, which several files clear. So each worker runs
// under an emulator of its own (`firebase emulators:exec`), and runs the files
// one at a time, taking the next one from a common queue (larger files first).
//
//   node e2e/run-all.mjs            (npm run e2e)
//
// PAVIX_E2E_WORKERS sets the number of workers (default 1, at most one per
// test file). PAVIX_FIREBASE_CONFIG names the emulator configuration of the
// first worker (default firebase.json); worker N takes each of its ports
// plus 3·N, so a configuration that keeps its ports within ten of each other
// leaves the rest of a block of ten for the other workers.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const webDir = path.resolve(here, '..');
const PROJECT = 'demo-pavix';
const PORT_STEP = 3;

/**
 * Takes files from the queue until it is empty; runs each with `node --test`.
 * A lone worker passes the output on as it comes; one of several keeps a
 * file's output until the file ends, so that files do not interleave.
 */
async function work(queueDir, worker, live) {
  const pending = path.join(queueDir, 'pending');
  const results = path.join(queueDir, 'results');
  for (;;) {
    const next = readdirSync(pending).sort()[0];
    if (next === undefined) return;
    const claimed = path.join(queueDir, `claimed-${worker}-${next}`);
    try {
      renameSync(path.join(pending, next), claimed); // atomic: one worker gets each file
    } catch {
      continue; // another worker took it
    }
    const file = readFileSync(claimed, 'utf8');
    const started = Date.now();
    if (live) process.stdout.write(`\n==== ${file} (worker ${worker})\n`);
    const { code, output } = await new Promise((resolve) => {
      const child = spawn(process.execPath, ['--test', file], { cwd: webDir, stdio: ['ignore', 'pipe', 'pipe'] });
      let text = '';
      const take = (chunk) => {
        if (live) process.stdout.write(chunk);
        else text += chunk;
      };
      child.stdout.on('data', take);
      child.stderr.on('data', take);
      child.on('close', (exitCode, signal) => resolve({ code: exitCode ?? (signal ? 1 : 0), output: text }));
    });
    const seconds = Math.round((Date.now() - started) / 1000);
    const verdict = code === 0 ? 'ok' : 'FAILED';
    process.stdout.write(`\n==== ${file} (worker ${worker}): ${verdict} in ${seconds} s\n${output}`);
    writeFileSync(path.join(results, encodeURIComponent(file)), `${verdict} ${seconds}\n`);
  }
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
  const workers = Math.max(1, Math.min(files.length, Number.isInteger(asked) && asked > 0 ? asked : 1));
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
