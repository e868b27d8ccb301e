// Runs the loopback content host for a window test of the native program.
//
//   node content_host_runner.mjs URL_FILE COUNTS_FILE [--refuse] PATH...
//
// With --refuse the host drops every connection unanswered (see the host).
//
// Writes the host's base URL to URL_FILE once it listens; on SIGTERM writes
// the requests seen for each PATH ({ path: { requests, firstAt } }, firstAt
// in Date.now() milliseconds) to COUNTS_FILE, then stops.
import { renameSync, writeFileSync } from 'node:fs';
import { startContentHost } from '../../../tests/fakes/content-host.mjs';

const [urlFile, countsFile, ...rest] = process.argv.slice(2);
const refuse = rest[0] === '--refuse';
const paths = refuse ? rest.slice(1) : rest;
const host = await startContentHost({ refuse });

// Written whole under another name first: the reader never sees half a line.
function writeWhole(file, text) {
  writeFileSync(`${file}.part`, text);
  renameSync(`${file}.part`, file);
}

process.on('SIGTERM', () => {
  const counts = {};
  for (const name of paths) counts[name] = { requests: host.requests(name), firstAt: host.firstRequestAt(name) ?? null };
  counts['*'] = { requests: host.totalRequests(), firstAt: null };
  writeWhole(countsFile, JSON.stringify(counts));
  void host.close().then(() => process.exit(0));
});
writeWhole(urlFile, `${host.baseUrl}\n`);
