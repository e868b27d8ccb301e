// The feed's view of the user's cloud playlists: the records as the feed
// keeps them, the saved-track ids, the texts of failures. The requests
// themselves are the community-service client's.
import { withDerivedEmbedIds, type Track } from '../track';
import type { Playlist } from '@/services/community';

/** Playlists as the feed keeps them: embed ids derived from each track's URL where missing. */
export function withEmbedIds(playlists: readonly Playlist[]): Playlist[] {
  return playlists.map((playlist) => ({
    ...playlist,
    tracks: (Array.isArray(playlist.tracks) ? playlist.tracks : []).map((track) => withDerivedEmbedIds(track)),
  }));
}

/** Ids of every track in any of the playlists. */
export function savedIdsOf(playlists: readonly Playlist[]): Set<string> {
  return new Set(playlists.flatMap((playlist) => playlist.tracks.map((track) => track.id)));
}

/** The message shown for a failure, or the fallback when it has none. */
export function errorText(error: unknown, fallback: string): string {
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return message !== '' ? message : fallback;
}

/** The track as a playlist receives it. */
export function trackForPlaylist(track: Track): Track {
  const saved: Track = {
    id: track.id,
    title: track.title,
    artist: track.artist,
    audioUrl: track.audioUrl,
    durationSec: track.durationSec,
    source: track.source,
    thumbnailUrl: track.thumbnailUrl,
  };
  if (saved.title === undefined) delete saved.title;
  if (saved.thumbnailUrl === undefined) delete saved.thumbnailUrl;
  return saved;
}
