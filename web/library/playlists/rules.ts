// Plain rules of the Playlist tab: reading the service's playlists, the
// per-playlist track filter, and the marks of a track row.
import { readText, recordsOf } from '@/player/answers';
import { withDerivedEmbedIds, type Track } from '@/player/track';
import type { Playlist } from '@/services/community';

function readTrack(value: unknown): Track | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  if (typeof record.id !== 'string') return null;
  const track = { ...record } as Record<string, unknown>;
  // Members of the wrong type read as absent.
  for (const key of ['title', 'thumbnailUrl', 'youtubeId', 'tiktokId', 'facebookId']) {
    if (track[key] !== undefined && typeof track[key] !== 'string') delete track[key];
  }
  if (typeof track.artist !== 'string') track.artist = '';
  if (typeof track.audioUrl !== 'string') track.audioUrl = '';
  if (typeof track.source !== 'string') track.source = '';
  if (typeof track.durationSec !== 'number' || !Number.isFinite(track.durationSec)) track.durationSec = 0;
  if (typeof track.isVideo !== 'boolean') delete track.isVideo;
  return withDerivedEmbedIds(track as unknown as Track);
}

/**
 * The playlists of a service answer in its order, each track with its embed
 * ids filled from the media URL where missing. A playlist without a text id
 * is left out; a name that is not text reads as empty, tracks that are not
 * a list as none.
 */
export function readPlaylists(value: unknown): Playlist[] {
  return recordsOf(value).flatMap((record) => {
    if (typeof record.id !== 'string') return [];
    const tracks = Array.isArray(record.tracks) ? record.tracks.map(readTrack).filter((t): t is Track => t !== null) : [];
    return [{ ...record, id: record.id, name: readText(record.name), tracks } as Playlist];
  });
}

/**
 * The tracks drawn for a query, each with its index in the whole playlist.
 * The query is lower-cased but not trimmed; it matches the title or the artist.
 */
export function filterTracks(tracks: readonly Track[], query: string): { track: Track; index: number }[] {
  const needle = query.toLowerCase();
  const all = tracks.map((track, index) => ({ track, index }));
  if (needle === '') return all;
  return all.filter(({ track }) => {
    const title = typeof track.title === 'string' ? track.title.toLowerCase() : '';
    const artist = typeof track.artist === 'string' ? track.artist.toLowerCase() : '';
    return title.includes(needle) || artist.includes(needle);
  });
}

/** A track of the user's own files. */
export function isLocalTrack(track: Track): boolean {
  const url = typeof track.audioUrl === 'string' ? track.audioUrl : '';
  return url.startsWith('local:') || url.startsWith('asset:') || track.source === 'local';
}

/** Whether the playlist holds a track of that id. */
export function holdsTrack(playlist: Playlist, trackId: string): boolean {
  return playlist.tracks.some((track) => track.id === trackId);
}

/** The playlist's copy after a successful add: the track first unless it is held already. */
export function withTrackAdded(playlist: Playlist, track: Track): Playlist {
  return holdsTrack(playlist, track.id) ? playlist : { ...playlist, tracks: [{ ...track }, ...playlist.tracks] };
}

/** The message of a failure, or the fallback when it has none. */
export { errorText } from '@/player/feed/cloudPlaylists';
