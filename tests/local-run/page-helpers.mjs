// The helpers put in front of every local-run script: the feed window tests'
// page helpers, then the local-run checks' own (tests/local-run/common.js).
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..', '..');

export function pageHelpers() {
  return [path.join(root, 'native', 'tests', 'app', 'wait.js'), path.join(root, 'native', 'tests', 'app', 'feed_common.js'), path.join(here, 'common.js')]
    .map((file) => readFileSync(file, 'utf8'))
    .join('\n');
}
