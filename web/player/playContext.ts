// What the player remembers between starts: the last channel or track list,
// the shuffle flag of track lists and the locally liked track ids.
import type { Track } from './track';
import { readIdList, readJson, readText, writeJson, writeText } from './storage';

export const PLAY_CONTEXT_KEY = 'music_last_ctx';
export const SHUFFLE_KEY = 'music_shuffle';
export const LIKED_KEY = 'music_liked';

/** At most this many tracks of a list are remembered. */
export const CONTEXT_TRACK_LIMIT = 50;

export interface ChannelContext {
  type: 'channel';
  /** Catalog slug or community channel id. */
  slug: string;
}

export interface PlaylistContext {
  type: 'playlist';
  /** Cloud playlist id, or "custom" for any other list. */
  id: string;
  /** Absent only in contexts stored without a name. */
  name?: string;
  /** The list in playing order, each track with every field it had. */
  tracks: Track[];
}

export type PlayContext = ChannelContext | PlaylistContext;

/** Stores the context (a list keeps its first 50 tracks); a failed write is ignored. */
export function savePlayContext(context: PlayContext): void {
  const value =
    context.type === 'channel'
      ? { type: 'channel', slug: context.slug }
      : {
          type: 'playlist',
          id: context.id,
          name: context.name ?? 'Playlist',
          tracks: context.tracks.slice(0, CONTEXT_TRACK_LIMIT),
        };
  writeJson(PLAY_CONTEXT_KEY, value);
}

function isTrackLike(value: unknown): value is Track {
  return typeof value === 'object' && value !== null && !Array.isArray(value) && typeof (value as Track).id === 'string';
}

/** The stored context, or null when absent, not JSON or not of either form. */
export function readPlayContext(): PlayContext | null {
  const value = readJson(PLAY_CONTEXT_KEY);
  if (typeof value !== 'object' || value === null) return null;
  const stored = value as Record<string, unknown>;
  if (stored.type === 'channel') {
    return typeof stored.slug === 'string' ? { type: 'channel', slug: stored.slug } : null;
  }
  if (stored.type === 'playlist') {
    const { id, name, tracks } = stored;
    if (typeof id !== 'string' || !Array.isArray(tracks) || !tracks.every(isTrackLike)) return null;
    if (name !== undefined && typeof name !== 'string') return null;
    return name === undefined ? { type: 'playlist', id, tracks } : { type: 'playlist', id, name, tracks };
  }
  return null;
}

/** Shuffling of track lists is on unless the stored text is exactly "false". */
export function readShuffleFlag(): boolean {
  return readText(SHUFFLE_KEY) !== 'false';
}

/** Stores the flag; a failed write is ignored. */
export function storeShuffleFlag(on: boolean): void {
  writeText(SHUFFLE_KEY, on ? 'true' : 'false');
}

/** The liked track ids, oldest first; absent or unreadable gives none. */
export function readLikedIds(): Set<string> {
  return new Set(readIdList(LIKED_KEY));
}

/** Stores the liked ids in their order; answers whether the write succeeded. */
export function storeLikedIds(ids: Iterable<string>): boolean {
  return writeJson(LIKED_KEY, Array.from(ids));
}
