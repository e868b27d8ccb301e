// The sidebar's merge of the stored local library into one playlist.
import type { LocalPlaylist, LocalTrack } from '../localLibrary';

export const LOCAL_LIBRARY_ID = 'local_library';

export function localLibraryName(isVietnamese: boolean): string {
  return isVietnamese ? 'Nhạc trên máy' : 'Local Library';
}

/**
 * One playlist holding every track of every stored playlist in stored order,
 * a track whose id came earlier left out; null when nothing is stored.
 */
export function mergeLocalLibrary(playlists: readonly LocalPlaylist[], isVietnamese: boolean, now: number): LocalPlaylist | null {
  if (playlists.length === 0) return null;
  const seen = new Set<string>();
  const tracks: LocalTrack[] = [];
  for (const playlist of playlists) {
    for (const track of playlist.tracks) {
      if (seen.has(track.id)) continue;
      seen.add(track.id);
      tracks.push(track);
    }
  }
  return { id: LOCAL_LIBRARY_ID, name: localLibraryName(isVietnamese), createdAt: now, tracks };
}
