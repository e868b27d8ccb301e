// Writes the built-in music catalogs (./catalogs.ts) to public/data/music/,
// their media on the configured content host (settings.contentHost).
// Run from web/: npx vite-node scripts/generate-catalogs.ts
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { settings } from '../settings';
import { builtinCatalogs } from './catalogs';

const outDir = path.resolve(__dirname, '..', 'public', 'data', 'music');

for (const catalog of builtinCatalogs(settings.contentHost)) {
  const target = path.join(outDir, `${catalog.channelSlug as string}.json`);
  writeFileSync(target, `${JSON.stringify(catalog, null, 2)}\n`);
  console.log(`${target}: ${catalog.totalTracks as number} tracks`);
}
