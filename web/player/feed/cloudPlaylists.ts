// What the feed needs of the user's cloud playlists: listing them and adding
// a track. Nobody can sign in yet and the community-service client is not
// built, so both calls fail the way that client fails for a signed-out user;
// the client replaces these two functions when it lands.
import { withDerivedEmbedIds, type Track } from '../track';

/** A cloud playlist as the service lists it. */
export interface Playlist {
  id: string;
  name: string;
  tracks: Track[];
}

/** The window event fired after each change of a playlist. */
export const PLAYLISTS_UPDATED_EVENT = 'music-playlists-updated';

export const NOT_AUTHENTICATED = 'Not authenticated';

export async function listPlaylists(): Promise<Playlist[]> {
  throw new Error(NOT_AUTHENTICATED);
}

export async function addTrackToPlaylist(playlistId: string, track: Track): Promise<void> {
  void playlistId;
  void track;
  throw new Error(NOT_AUTHENTICATED);
}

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
