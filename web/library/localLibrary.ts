// The local library: playlists of the user's own files stored in the
// browser under "pavix_local_library".
import { readText } from '@/player/storage';

export const LOCAL_LIBRARY_KEY = 'pavix_local_library';

export interface LocalTrack {
  id: string;
  title: string;
  artist: string;
  filePath: string;
  audioUrl: string;
  durationSec: number;
  isVideo: boolean;
  addedAt: number;
}

export interface LocalPlaylist {
  id: string;
  name: string;
  tracks: LocalTrack[];
  createdAt: number;
}

const VIDEO_NAME = /\.(mp4|mov|webm|mkv|m4v)$/;

/** Whether the stored URL, else the file path, names a video file. */
function namesVideo(track: Record<string, unknown>): boolean {
  const url = typeof track.audioUrl === 'string' && track.audioUrl !== '' ? track.audioUrl : track.filePath;
  return VIDEO_NAME.test(typeof url === 'string' ? url.toLowerCase() : '');
}

/**
 * The stored playlists. Tracks stored without `isVideo` get it from their
 * file name, and the filled value is written back. A value that cannot be
 * read or is not a list of playlists with track lists answers an empty list
 * and stays stored as it is.
 */
export function getLocalPlaylists(): LocalPlaylist[] {
  const text = readText(LOCAL_LIBRARY_KEY);
  if (text === null) return [];
  try {
    const value: unknown = JSON.parse(text);
    if (!Array.isArray(value)) return [];
    let filled = false;
    for (const playlist of value) {
      if (typeof playlist !== 'object' || playlist === null || !Array.isArray(playlist.tracks)) return [];
      for (const track of playlist.tracks as unknown[]) {
        if (typeof track !== 'object' || track === null) return [];
        const record = track as Record<string, unknown>;
        if (record.isVideo === undefined) {
          record.isVideo = namesVideo(record);
          filled = true;
        }
      }
    }
    if (filled) {
      try {
        saveLocalPlaylists(value as LocalPlaylist[]);
      } catch {
        // The filled values still serve this read.
      }
    }
    return value as LocalPlaylist[];
  } catch {
    return [];
  }
}

/** Stores the list as the whole local library; a storage failure (quota) reaches the caller. */
export function saveLocalPlaylists(playlists: readonly LocalPlaylist[]): void {
  localStorage.setItem(LOCAL_LIBRARY_KEY, JSON.stringify(playlists));
}
