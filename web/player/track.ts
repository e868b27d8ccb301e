// The track record every player works with, and the rules that turn the
// records arriving from catalogs, the community service, cloud playlists and
// track lists into tracks and slides.
//
// `audioUrl` carries either a real URL or a prefixed pseudo-URL ("yt:",
// "tt:", "fb:", "fbreel:", "local:"); the embed ids are derived from it here,
// with slightly different rules depending on where a list enters a player.

export interface Track {
  /** Key of the track everywhere (shuffle bag, likes, blob cache, themes). */
  id: string;
  /** Empty for an unrecognised catalog track; absent in some community records. */
  title?: string;
  artist: string;
  /** A media URL form; the empty text means there is nothing to play. */
  audioUrl: string;
  /** Seconds; 0 means unknown. */
  durationSec: number;
  source: string;
  /** Cover image URL; absent or null means no cover. */
  thumbnailUrl?: string | null;
  youtubeId?: string;
  tiktokId?: string;
  facebookId?: string;
  /** Present only as true. */
  facebookIsReel?: boolean;
  isVideo?: boolean;
  // Catalog tracks keep the other fields of their file record; the players
  // never read them.
  coverUrl?: string | null;
  licenseUrl?: string;
  topicSlug?: string;
  auddChecked?: boolean;
  auddResult?: string;
}

/** A track shown in the feed. */
export interface Slide extends Track {
  /** Catalog slug or community channel id, or "playlist" for a track list. */
  channelSlug: string;
}

/** `channelSlug` of slides made from a track list. */
export const PLAYLIST_SLUG = 'playlist';

/** Thrown by the record readers; the catalog loader turns it into an empty list. */
export class UnreadableRecord extends Error {}

type Json = Record<string, unknown>;

function isObject(value: unknown): value is Json {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The value when it is text, undefined when absent (or null); any other type is unreadable. */
function optionalText(record: Json, key: string): string | undefined {
  const value = record[key];
  if (value === undefined || value === null) return undefined;
  if (typeof value !== 'string') throw new UnreadableRecord(`${key} is not text`);
  return value;
}

function optionalNumber(record: Json, key: string): number | undefined {
  const value = record[key];
  if (value === undefined || value === null) return undefined;
  if (typeof value !== 'number' || !Number.isFinite(value)) throw new UnreadableRecord(`${key} is not a number`);
  return value;
}

function requiredObject(record: unknown): Json {
  if (!isObject(record)) throw new UnreadableRecord('track record is not an object');
  return record;
}

/** The id after a case-sensitive prefix of `audioUrl`, or undefined. */
function afterPrefix(audioUrl: string, prefix: string): string | undefined {
  return audioUrl.startsWith(prefix) ? audioUrl.slice(prefix.length) : undefined;
}

export interface EmbedIds {
  youtubeId?: string;
  tiktokId?: string;
  facebookId?: string;
}

/** Embed ids named by the prefix of a media URL ("fbreel:" is tested before "fb:"). */
export function embedIdsFromAudioUrl(audioUrl: string): EmbedIds {
  return {
    youtubeId: afterPrefix(audioUrl, 'yt:'),
    tiktokId: afterPrefix(audioUrl, 'tt:'),
    facebookId: afterPrefix(audioUrl, 'fbreel:') ?? afterPrefix(audioUrl, 'fb:'),
  };
}

/** Each embed id of `first`, else of `second`. */
function embedIdsOf(first: EmbedIds, second: EmbedIds): EmbedIds {
  return {
    youtubeId: first.youtubeId ?? second.youtubeId,
    tiktokId: first.tiktokId ?? second.tiktokId,
    facebookId: first.facebookId ?? second.facebookId,
  };
}

/** The embed ids of a record's own fields. */
function ownEmbedIds(record: Json): EmbedIds {
  return {
    youtubeId: optionalText(record, 'youtubeId'),
    tiktokId: optionalText(record, 'tiktokId'),
    facebookId: optionalText(record, 'facebookId'),
  };
}

/** Sets the optional fields that have a value and removes the others. */
function assignOptional<T extends object>(target: T, fields: Partial<Track>): T {
  const writable = target as Json;
  for (const [key, value] of Object.entries(fields)) {
    if (value === undefined) delete writable[key];
    else writable[key] = value;
  }
  return target;
}

/**
 * A record of a static catalog file: every field kept, the embed ids from
 * the record's own fields or else from the prefix, `facebookIsReel` only for
 * an "fbreel:" URL (a stored flag is ignored), the cover as `thumbnailUrl`.
 */
export function trackFromCatalogRecord(raw: unknown): Track {
  const record = requiredObject(raw);
  const id = record.id;
  if (typeof id !== 'string') throw new UnreadableRecord('id is not text');
  const title = optionalText(record, 'title');
  const audioUrl = optionalText(record, 'audioUrl') ?? '';
  const own = ownEmbedIds(record);
  const thumbnailUrl = optionalText(record, 'thumbnailUrl') ?? optionalText(record, 'coverUrl');
  const track = {
    ...record,
    id,
    artist: optionalText(record, 'artist') ?? '',
    audioUrl,
    durationSec: optionalNumber(record, 'durationSec') ?? 0,
    source: optionalText(record, 'source') ?? '',
  } as Track;
  return assignOptional(track, {
    title,
    thumbnailUrl,
    ...embedIdsOf(own, embedIdsFromAudioUrl(audioUrl)),
    facebookIsReel: audioUrl.startsWith('fbreel:') ? true : undefined,
  });
}

export interface CommunityRecordOptions {
  /**
   * A reel only when the URL is an "fbreel:" one (the touch-device player);
   * otherwise also when a Facebook id is given without an "fb:" URL.
   */
  reelFromPrefixOnly?: boolean;
}

/**
 * A record of a community channel: only the known fields, camel-case names
 * before snake-case ones, "youtube" as the default source, and a reel also
 * when a Facebook id is given without an "fb:" URL (unless told otherwise).
 */
export function trackFromCommunityRecord(raw: unknown, options: CommunityRecordOptions = {}): Track {
  const record = requiredObject(raw);
  const id = optionalText(record, 'id') ?? optionalText(record, 'track_id');
  if (id === undefined) throw new UnreadableRecord('record has no id');
  const audioUrl = optionalText(record, 'audioUrl') ?? optionalText(record, 'audio_url') ?? '';
  const own = ownEmbedIds(record);
  const reel =
    audioUrl.startsWith('fbreel:') ||
    (!options.reelFromPrefixOnly && own.facebookId !== undefined && own.facebookId !== '' && !audioUrl.startsWith('fb:'));
  const track: Track = {
    id,
    artist: optionalText(record, 'artist') ?? '',
    audioUrl,
    durationSec: optionalNumber(record, 'durationSec') ?? optionalNumber(record, 'duration_sec') ?? 0,
    source: optionalText(record, 'source') ?? 'youtube',
  };
  return assignOptional(track, {
    title: optionalText(record, 'title'),
    thumbnailUrl: optionalText(record, 'thumbnailUrl') ?? optionalText(record, 'thumbnail_url'),
    ...embedIdsOf(own, embedIdsFromAudioUrl(audioUrl)),
    facebookIsReel: reel ? true : undefined,
  });
}

/**
 * A track of a cloud playlist as the desktop player loads it: every field
 * kept, missing embed ids taken from the prefix, `facebookIsReel` only for
 * an "fbreel:" URL.
 */
export function withDerivedEmbedIds<T extends Track>(track: T): T {
  const audioUrl = typeof track.audioUrl === 'string' ? track.audioUrl : '';
  return assignOptional({ ...track }, {
    ...embedIdsOf(track, embedIdsFromAudioUrl(audioUrl)),
    facebookIsReel: audioUrl.startsWith('fbreel:') ? true : undefined,
  });
}

export interface ListTrackOptions {
  /** Only `id`, `title`, `artist`, `audioUrl`, `durationSec` and `source`. */
  basicFieldsOnly?: boolean;
  /**
   * Embed ids taken from the URL's prefix first, the track's own ids
   * otherwise; `facebookIsReel` exactly for an "fbreel:" URL.
   */
  idsFromPrefix?: boolean;
}

/**
 * The copy of a track that a track list hands on (playlist slides, the
 * library's copy of a channel): the known fields as stored, `facebookIsReel`
 * true exactly when there is a Facebook id and the URL is an "fbreel:" one.
 */
export function toListTrack(track: Track, options: ListTrackOptions = {}): Track {
  const copy: Track = {
    id: track.id,
    artist: track.artist,
    audioUrl: track.audioUrl,
    durationSec: track.durationSec,
    source: track.source,
  };
  if (options.basicFieldsOnly) return assignOptional(copy, { title: track.title });
  if (options.idsFromPrefix) {
    const audioUrl = typeof track.audioUrl === 'string' ? track.audioUrl : '';
    return assignOptional(copy, {
      title: track.title,
      thumbnailUrl: track.thumbnailUrl,
      ...embedIdsOf(embedIdsFromAudioUrl(audioUrl), track),
      facebookIsReel: audioUrl.startsWith('fbreel:') ? true : undefined,
    });
  }
  const reel =
    typeof track.facebookId === 'string' &&
    track.facebookId !== '' &&
    typeof track.audioUrl === 'string' &&
    track.audioUrl.startsWith('fbreel:');
  return assignOptional(copy, {
    title: track.title,
    thumbnailUrl: track.thumbnailUrl,
    youtubeId: track.youtubeId,
    tiktokId: track.tiktokId,
    facebookId: track.facebookId,
    facebookIsReel: reel ? true : undefined,
  });
}

const VIDEO_EXTENSION = /\.(mp4|mov|webm|mkv|m4v)/;

/**
 * Whether `playTracks` shows a track as a video: its own flag when present,
 * else a local track whose URL contains a video extension anywhere (a folder
 * named "clips.mov" counts too).
 */
export function isVideoTrack(track: Track): boolean {
  if (typeof track.isVideo === 'boolean') return track.isVideo;
  return track.source === 'local' && typeof track.audioUrl === 'string' && VIDEO_EXTENSION.test(track.audioUrl.toLowerCase());
}

/**
 * A slide of a track list. `playTracks` asks for `isVideo`; the other
 * builders of list slides decide for themselves. The touch-device player
 * takes the embed ids from the URL's prefix and never carries `isVideo`.
 */
export function toPlaylistSlide(track: Track, options: { withIsVideo?: boolean; idsFromPrefix?: boolean } = {}): Slide {
  const slide: Slide = { ...toListTrack(track, { idsFromPrefix: options.idsFromPrefix }), channelSlug: PLAYLIST_SLUG };
  if (options.withIsVideo) slide.isVideo = isVideoTrack(track);
  return slide;
}

/** A slide of a channel: the loader's track with the channel key. */
export function toChannelSlide(track: Track, channelKey: string): Slide {
  return { ...track, channelSlug: channelKey };
}
