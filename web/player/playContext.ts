// What the player remembers between starts: the last channel or track list,
// the shuffle flag of track lists and the locally liked track ids.
import type { Track } from './track';
import { checkRecord, isPlainObject, parseStored, Unusable, usableEntries, warnDropped, type Shape } from './records';
import { readText, writeJson, writeText } from './storage';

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

/** The fields of a stored track and their types; other fields are kept as they are. */
const STORED_TRACK: Shape = {
  id: { type: 'nonEmptyText', required: true },
  audioUrl: { type: 'text', required: true },
  title: { type: 'text' },
  artist: { type: 'text' },
  durationSec: { type: 'number' },
  source: { type: 'text' },
  thumbnailUrl: { type: 'textOrNull' },
  coverUrl: { type: 'textOrNull' },
  youtubeId: { type: 'text' },
  tiktokId: { type: 'text' },
  facebookId: { type: 'text' },
  facebookIsReel: { type: 'boolean' },
  isVideo: { type: 'boolean' },
  channelSlug: { type: 'text' },
  licenseUrl: { type: 'text' },
  topicSlug: { type: 'text' },
  auddChecked: { type: 'boolean' },
  auddResult: { type: 'text' },
};

/**
 * A stored track, or why it cannot be used. Stored before these fields were
 * always written, a track may lack its artist, length or source: they read
 * as empty, 0 and empty.
 */
export function readStoredTrack(value: unknown): Track | Unusable {
  const record = checkRecord(value, STORED_TRACK, true);
  if (record instanceof Unusable) return record;
  return { artist: '', durationSec: 0, source: '', ...record } as unknown as Track;
}

/**
 * The stored context, or null when absent, not JSON or not of either form.
 * A list keeps its usable tracks (the others are dropped with a warning);
 * one left with none makes the players start on their default channel.
 */
export function readPlayContext(): PlayContext | null {
  const value = parseStored(PLAY_CONTEXT_KEY, readText(PLAY_CONTEXT_KEY));
  if (value === undefined) return null;
  if (!isPlainObject(value)) {
    warnDropped(PLAY_CONTEXT_KEY, 'the stored context', 'not an object');
    return null;
  }
  if (value.type === 'channel') {
    if (typeof value.slug === 'string' && value.slug !== '') return { type: 'channel', slug: value.slug };
    warnDropped(PLAY_CONTEXT_KEY, 'the stored channel', 'its slug is not a non-empty text');
    return null;
  }
  if (value.type === 'playlist') {
    const { id, name } = value;
    const dropList = (problem: string) => {
      warnDropped(PLAY_CONTEXT_KEY, 'the stored list', problem);
      return null;
    };
    if (typeof id !== 'string') return dropList('its id is not a text');
    if (name !== undefined && typeof name !== 'string') return dropList('its name is not a text');
    if (!Array.isArray(value.tracks)) return dropList('its tracks are not a list');
    const tracks = usableEntries(PLAY_CONTEXT_KEY, value.tracks, readStoredTrack);
    return name === undefined ? { type: 'playlist', id, tracks } : { type: 'playlist', id, name, tracks };
  }
  warnDropped(PLAY_CONTEXT_KEY, 'the stored context', 'its type is neither "channel" nor "playlist"');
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

/** The liked track ids, oldest first; absent or unreadable gives none, an entry that is no id is dropped. */
export function readLikedIds(): Set<string> {
  const value = parseStored(LIKED_KEY, readText(LIKED_KEY));
  if (value === undefined) return new Set();
  return new Set(
    usableEntries(LIKED_KEY, value, (id) => (typeof id === 'string' && id !== '' ? id : new Unusable('not a non-empty text'))),
  );
}

/** Stores the liked ids in their order; answers whether the write succeeded. */
export function storeLikedIds(ids: Iterable<string>): boolean {
  return writeJson(LIKED_KEY, Array.from(ids));
}
