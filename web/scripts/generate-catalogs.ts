// Writes the built-in music catalogs to public/data/music/. We do not have
// the original catalogs' content: these are small placeholder catalogs of
// test tones whose audio and cover URLs point at the configured content host
// (settings.contentHost). Run from web/: npx vite-node scripts/generate-catalogs.ts
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { settings } from '../settings';

const outDir = path.resolve(__dirname, '..', 'public', 'data', 'music');
const host = settings.contentHost.replace(/\/+$/, '');
const artist = 'Pavix Music';

type Row = Record<string, unknown>;

function file(slug: string, channelName: string, tracks: Row[], recognition: boolean): Row {
  const body: Row = { channelSlug: slug, channelName, category: 'system', totalTracks: tracks.length, tracks };
  if (recognition) {
    body.auddRecognized = tracks.filter((t) => t.auddResult === 'recognized').length;
    body.auddChecked = tracks.length;
  }
  return body;
}

// Licensed-music catalog: one song may be filed under several topics; those
// rows differ only in audioUrl and topicSlug.
function backgroundMusic(): Row {
  const songs: { id: string; hz: number; durationSec: number; topics: string[] }[] = [
    { id: '1047', hz: 220, durationSec: 84, topics: ['relaxing_calm', 'focus_study'] },
    { id: '23981', hz: 247, durationSec: 131, topics: ['sports_fitness'] },
    { id: '310552', hz: 262, durationSec: 178, topics: ['cinematic', 'relaxing_calm', 'focus_study'] },
    { id: '4409171', hz: 294, durationSec: 205, topics: ['happy_upbeat'] },
    { id: '588', hz: 330, durationSec: 240, topics: ['corporate_business', 'happy_upbeat'] },
    { id: '61730', hz: 349, durationSec: 297, topics: ['focus_study'] },
    { id: '702264', hz: 392, durationSec: 356, topics: ['sports_fitness', 'cinematic'] },
    { id: '8123', hz: 440, durationSec: 464, topics: ['relaxing_calm'] },
  ];
  const slug = 'background-music';
  const rows: Row[] = [];
  for (const song of songs) {
    for (const topic of song.topics) {
      rows.push({
        id: song.id,
        title: `Test Tone ${song.hz} Hz`,
        artist,
        audioUrl: `${host}/music/${slug}/${topic}/${song.id}.mp3`,
        coverUrl: `${host}/covers/${slug}/${song.id}.jpg`,
        durationSec: song.durationSec,
        topicSlug: topic,
        source: 'jamendo',
      });
    }
  }
  return file(slug, 'Background Music', rows, false);
}

type Result = 'recognized' | 'no_match' | 'timeout';

// Short-video catalogs: 19-digit ids, unknown durations, every track checked
// by song recognition; title and artist only on recognised tracks.
function shortVideo(slug: string, channelName: string, series: number, results: Result[], noCoverAt = -1): Row {
  const rows = results.map((result, index): Row => {
    const id = `7${String(series).padStart(3, '0')}${String(index + 1).padStart(15, '0')}`;
    const recognized = result === 'recognized';
    return {
      id,
      title: recognized ? `Test Tone ${series * 100 + index * 10} Hz` : '',
      artist: recognized ? artist : '',
      audioUrl: `${host}/music/${slug}/${id}.mp3`,
      coverUrl: index === noCoverAt ? null : `${host}/covers/${slug}/${id}.jpg`,
      durationSec: 0,
      source: 'tiktok',
      auddChecked: true,
      auddResult: result,
    };
  });
  return file(slug, channelName, rows, true);
}

const catalogs: Row[] = [
  backgroundMusic(),
  shortVideo('nhac-en-chill', 'Nhạc En Chill', 1, ['recognized', 'no_match', 'recognized', 'timeout']),
  shortVideo('nhac-soi-dong', 'Nhạc Sôi Động', 2, ['no_match', 'recognized', 'recognized', 'no_match', 'timeout']),
  shortVideo('nhacviet-tiktok', 'Nhạc Việt TikTok', 3, ['recognized', 'no_match', 'no_match', 'recognized', 'timeout'], 2),
  shortVideo('rap-tiktok', 'Rap TikTok', 4, ['no_match', 'recognized', 'timeout', 'no_match']),
];

for (const catalog of catalogs) {
  const target = path.join(outDir, `${catalog.channelSlug as string}.json`);
  writeFileSync(target, `${JSON.stringify(catalog, null, 2)}\n`);
  console.log(`${target}: ${catalog.totalTracks as number} tracks`);
}
