// The built-in music catalogs, as the generator writes them to
// public/data/music/. We do not have the original catalogs' content: these
// are small placeholder catalogs of test tones whose audio and cover URLs
// point at the given content host. Every catalog lists a song once, so that
// one song cannot stand on two slides in a row (the shuffle bag hands out
// each row's id).

export type CatalogRow = Record<string, unknown>;

const artist = 'Pavix Music';

function file(slug: string, channelName: string, tracks: CatalogRow[], recognition: boolean): CatalogRow {
  const body: CatalogRow = { channelSlug: slug, channelName, category: 'system', totalTracks: tracks.length, tracks };
  if (recognition) {
    body.auddRecognized = tracks.filter((t) => t.auddResult === 'recognized').length;
    body.auddChecked = tracks.length;
  }
  return body;
}

// Licensed-music catalog: each song filed under one topic.
function backgroundMusic(host: string): CatalogRow {
  const songs: { id: string; hz: number; durationSec: number; topic: string }[] = [
    { id: '1047', hz: 220, durationSec: 84, topic: 'relaxing_calm' },
    { id: '23981', hz: 247, durationSec: 131, topic: 'sports_fitness' },
    { id: '310552', hz: 262, durationSec: 178, topic: 'cinematic' },
    { id: '4409171', hz: 294, durationSec: 205, topic: 'happy_upbeat' },
    { id: '588', hz: 330, durationSec: 240, topic: 'corporate_business' },
    { id: '61730', hz: 349, durationSec: 297, topic: 'focus_study' },
    { id: '702264', hz: 392, durationSec: 356, topic: 'sports_fitness' },
    { id: '8123', hz: 440, durationSec: 464, topic: 'relaxing_calm' },
  ];
  const slug = 'background-music';
  const rows = songs.map(
    (song): CatalogRow => ({
      id: song.id,
      title: `Test Tone ${song.hz} Hz`,
      artist,
      audioUrl: `${host}/music/${slug}/${song.topic}/${song.id}.mp3`,
      coverUrl: `${host}/covers/${slug}/${song.id}.jpg`,
      durationSec: song.durationSec,
      topicSlug: song.topic,
      source: 'jamendo',
    }),
  );
  return file(slug, 'Background Music', rows, false);
}

type Result = 'recognized' | 'no_match' | 'timeout';

// Short-video catalogs: 19-digit ids, unknown durations, every track checked
// by song recognition; title and artist only on recognised tracks.
function shortVideo(host: string, slug: string, channelName: string, series: number, results: Result[], noCoverAt = -1): CatalogRow {
  const rows = results.map((result, index): CatalogRow => {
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

/** The five catalogs, their media on `contentHost`. */
export function builtinCatalogs(contentHost: string): CatalogRow[] {
  const host = contentHost.replace(/\/+$/, '');
  return [
    backgroundMusic(host),
    shortVideo(host, 'nhac-en-chill', 'Nhạc En Chill', 1, ['recognized', 'no_match', 'recognized', 'timeout']),
    shortVideo(host, 'nhac-soi-dong', 'Nhạc Sôi Động', 2, ['no_match', 'recognized', 'recognized', 'no_match', 'timeout']),
    shortVideo(host, 'nhacviet-tiktok', 'Nhạc Việt TikTok', 3, ['recognized', 'no_match', 'no_match', 'recognized', 'timeout'], 2),
    shortVideo(host, 'rap-tiktok', 'Rap TikTok', 4, ['no_match', 'recognized', 'timeout', 'no_match']),
  ];
}
