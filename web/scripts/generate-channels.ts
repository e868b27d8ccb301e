// Writes the built-in video channel files to public/data/channels/. We do not
// have the original channels' videos: these are small placeholder channels of
// our own whose video and cover URLs point at the configured hosts
// (settings.contentHost, settings.imageHost with settings.imageAccountKey).
// Run from web/: npx vite-node scripts/generate-channels.ts
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { videoFeedChannels } from '../feeds/tiktok/channels';
import { settings } from '../settings';

const outDir = path.resolve(__dirname, '..', 'public', 'data', 'channels');
const contentHost = settings.contentHost.replace(/\/+$/, '');
const imageHost = settings.imageHost.replace(/\/+$/, '');
// A fixed production time keeps two builds identical.
const UPDATED_AT = '2026-01-15T08:00:00.000Z';
const COVER_ERROR = 'ERROR 5455: Image could not be fetched from the source (404)';

type Row = Record<string, unknown>;

/** Captions of each channel (14 to 75 characters), and the item positions without a cover. */
const content: Record<string, { captions: string[]; noCover: number[] }> = {
  'chill-loops': {
    captions: ['Late night lofi loop #chill', 'Rainy window beats', 'Slow sunday groove for studying', 'Warm vinyl crackle loop', 'Tea, rain and soft keys'],
    noCover: [3],
  },
  'acoustic-corner': {
    captions: ['Fingerstyle in the park', 'Two guitars, one melody', 'Campfire chords #acoustic', 'Ukulele sunrise session', 'Open tuning experiment', 'Quiet strings at dusk'],
    noCover: [1, 4],
  },
  'beat-lab': {
    captions: ['Building a beat from one sample', 'Finger drumming on the pads', '808 bass test #beatmaking', 'Chopping a soul loop live', 'Ninety seconds, one groove', 'Drum break flip', 'Synth stab practice'],
    noCover: [],
  },
  'piano-moments': {
    captions: ['Morning piano improvisation', 'Nocturne on an old upright', 'Four chords, endless melody #piano', 'Practice scales, then this'],
    noCover: [2],
  },
  'street-dance': {
    captions: ['Footwork to a fast break', 'Dance circle in the square', 'Freestyle with the crew #dance', 'Popping to a funk loop', 'Rooftop session at sunset'],
    noCover: [0],
  },
  'vocal-covers': {
    captions: ['Harmony cover in the stairwell', 'One take, no autotune', 'Soft cover with a loop pedal #vocals', 'Duet on the balcony'],
    noCover: [],
  },
};

function item(slug: string, series: number, index: number, caption: string, withCover: boolean): Row {
  const id = `7${String(series).padStart(3, '0')}${String(index + 1).padStart(15, '0')}`;
  const row: Row = {
    id,
    coverUrl: withCover ? `${imageHost}/${settings.imageAccountKey}/${id}/public` : null,
    videoUrl: `${contentHost}/tiktok/${slug}/${id}.mp4`,
    hasVideo: true,
    caption,
  };
  if (!withCover) row.coverError = COVER_ERROR;
  return row;
}

mkdirSync(outDir, { recursive: true });
videoFeedChannels.forEach(({ slug, name }, position) => {
  const { captions, noCover } = content[slug];
  const items = captions.map((caption, index) => item(slug, 101 + position, index, caption, !noCover.includes(index)));
  const file: Row = {
    slug,
    name,
    category: 'music',
    updatedAt: UPDATED_AT,
    total: items.length,
    complete: items.filter((row) => row.coverUrl !== null).length,
    items,
  };
  const target = path.join(outDir, `${slug}.json`);
  writeFileSync(target, `${JSON.stringify(file, null, 2)}\n`);
  console.log(`${target}: ${items.length} items`);
});
