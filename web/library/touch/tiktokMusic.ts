// The touch sidebar's TikTok Music list: a random pick of up to 80 tracks
// from five catalogs, leaving out the ids marked as seen.
import { memberRecords, readNumber, readText } from '@/player/answers';
import { catalogFileUrl } from '@/player/catalog';
import { shuffleList } from '@/player/shuffleBag';
import { readIdList, removeKey } from '@/player/storage';
import type { Track } from '@/player/track';

export const TIKTOK_SLUGS = ['nhacviet-tiktok', 'nhac-soi-dong', 'background-music', 'nhac-en-chill', 'rap-tiktok'] as const;
export const TIKTOK_SEEN_KEY = 'zelmor-music-tiktok-seen';
export const TIKTOK_PICK = 80;
/** Fewer unseen tracks than this and the seen ids are forgotten. */
export const TIKTOK_MIN_UNSEEN = 20;

/** The tracks of a catalog body; entries without a text id are left out. */
export function tiktokTracks(body: unknown): Track[] {
  return memberRecords(body, 'tracks').flatMap((record) => {
    if (typeof record.id !== 'string') return [];
    const track: Track = {
      id: record.id,
      title: readText(record.title),
      artist: readText(record.artist),
      audioUrl: readText(record.audioUrl),
      durationSec: readNumber(record.durationSec),
      source: 'tiktok',
      ...(typeof record.coverUrl === 'string' ? { thumbnailUrl: record.coverUrl } : {}),
    };
    return [track];
  });
}

export interface TiktokPick {
  tracks: Track[];
  /** The seen ids were dropped and must be forgotten. */
  forgetSeen: boolean;
}

/**
 * Leaves out the seen tracks, or takes all when fewer than 20 would stay,
 * then shuffles and keeps the first 80.
 */
export function pickTiktokMusic(all: readonly Track[], seen: ReadonlySet<string>): TiktokPick {
  let pool = all.filter((track) => !seen.has(track.id));
  let forgetSeen = false;
  if (pool.length < TIKTOK_MIN_UNSEEN && all.length > 0) {
    pool = all.slice();
    forgetSeen = true;
  }
  return { tracks: shuffleList(pool).slice(0, TIKTOK_PICK), forgetSeen };
}

async function catalogTracks(slug: string, doFetch: typeof fetch): Promise<Track[]> {
  try {
    const response = await doFetch(catalogFileUrl(slug));
    if (!response.ok) return [];
    return tiktokTracks(await response.json());
  } catch {
    return [];
  }
}

/** Reads the five catalogs in order (a failing one is skipped) and picks from them. */
export async function loadTiktokMusic(doFetch: typeof fetch = fetch): Promise<Track[]> {
  const seen = new Set(readIdList(TIKTOK_SEEN_KEY));
  const lists = await Promise.all(TIKTOK_SLUGS.map((slug) => catalogTracks(slug, doFetch)));
  const all = lists.flat();
  const pick = pickTiktokMusic(all, seen);
  if (pick.forgetSeen) removeKey(TIKTOK_SEEN_KEY);
  return pick.tracks;
}
