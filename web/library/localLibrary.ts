// The local library: playlists of the user's own files stored in the
// browser under "pavix_local_library", with native pickers for files and for
// a folder. Loaded on demand; the shell's script API is loaded on demand too.
import { checkRecord, parseStored, Unusable, usableEntries, type Shape } from '@/player/records';
import { readText } from '@/player/storage';
import { isVideoExtension } from '@/shell/asset-url';
import { extensionOf, fileNameOf, libraryTitle, localTrackId } from './localFiles';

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

/** The 14 media extensions of the folder scan, in its order. */
export const MEDIA_EXTENSIONS = ['mp3', 'flac', 'm4a', 'wav', 'ogg', 'aac', 'opus', 'wma', 'aiff', 'mp4', 'mov', 'webm', 'mkv', 'm4v'] as const;

/** The longest a duration probe waits for the media's metadata. */
export const PROBE_BOUND_MS = 4000;
/** How long a probe that ran out of time keeps its element for the element's own answer. */
export const PROBE_RELEASE_BOUND_MS = 60000;

/** Whether the stored URL, else the file path, names a video file. */
function namesVideo(track: Record<string, unknown>): boolean {
  const url = typeof track.audioUrl === 'string' && track.audioUrl !== '' ? track.audioUrl : track.filePath;
  return VIDEO_NAME.test(typeof url === 'string' ? url.toLowerCase() : '');
}

const STORED_TRACK: Shape = {
  id: { type: 'nonEmptyText', required: true },
  audioUrl: { type: 'text', required: true },
  title: { type: 'text' },
  artist: { type: 'text' },
  filePath: { type: 'text' },
  durationSec: { type: 'number' },
  isVideo: { type: 'boolean' },
  addedAt: { type: 'number' },
};

const STORED_PLAYLIST: Shape = {
  id: { type: 'nonEmptyText', required: true },
  name: { type: 'text', required: true },
  createdAt: { type: 'number' },
};

/**
 * The stored playlists. Each playlist and track is used only when each of
 * its fields has its type; an unusable one is dropped with a warning and
 * the rest kept. Tracks stored without `isVideo` get it from their file
 * name, and the filled value is written back. A value that cannot be read
 * or is not a list answers an empty list; what is stored stays as it is
 * otherwise.
 */
export function getLocalPlaylists(): LocalPlaylist[] {
  const value = parseStored(LOCAL_LIBRARY_KEY, readText(LOCAL_LIBRARY_KEY));
  if (value === undefined) return [];
  let filled = false;
  const readTrack = (stored: unknown): LocalTrack | Unusable => {
    const record = checkRecord(stored, STORED_TRACK, true);
    if (record instanceof Unusable) return record;
    if (record.isVideo === undefined) {
      // Filled on the stored record too, so that the write-back keeps it.
      (stored as Record<string, unknown>).isVideo = record.isVideo = namesVideo(record);
      filled = true;
    }
    return { title: '', artist: '', filePath: '', durationSec: 0, addedAt: 0, ...record } as unknown as LocalTrack;
  };
  const playlists = usableEntries(LOCAL_LIBRARY_KEY, value, (stored): LocalPlaylist | Unusable => {
    const record = checkRecord(stored, STORED_PLAYLIST, true);
    if (record instanceof Unusable) return record;
    if (!Array.isArray(record.tracks)) return new Unusable('tracks is not a list');
    const tracks = usableEntries(`${LOCAL_LIBRARY_KEY} playlist ${String(record.id)}`, record.tracks, readTrack);
    return { createdAt: 0, ...record, tracks } as unknown as LocalPlaylist;
  });
  if (filled) {
    try {
      saveLocalPlaylists(value as LocalPlaylist[]);
    } catch {
      // The filled values still serve this read.
    }
  }
  return playlists;
}

/** Stores the list as the whole local library; a storage failure (quota) reaches the caller. */
export function saveLocalPlaylists(playlists: readonly LocalPlaylist[]): void {
  localStorage.setItem(LOCAL_LIBRARY_KEY, JSON.stringify(playlists));
}

/** Stores the library without the playlists of that id. */
export function deleteLocalPlaylist(id: string): void {
  saveLocalPlaylists(getLocalPlaylists().filter((playlist) => playlist.id !== id));
}

/**
 * The media's length in seconds as a detached audio element reports it
 * (fractional); 0 on an error, an unknown length, or after 4,000 ms without
 * metadata. The element lets the file go once it has answered: WebKitGTK's
 * media pipeline can lock up the whole page when its source is taken away
 * while it is still setting itself up, so a probe that ran out of time lets
 * go at the element's late answer (or after `PROBE_RELEASE_BOUND_MS`).
 */
export function probeMediaDuration(url: string): Promise<number> {
  return new Promise((resolve) => {
    const audio = new Audio();
    let settled = false;
    let answered = false;
    let released = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let releaseBound: ReturnType<typeof setTimeout> | undefined;
    const release = () => {
      if (released) return;
      released = true;
      clearTimeout(releaseBound);
      audio.src = '';
    };
    const finish = (seconds: number) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      if (answered) release();
      else releaseBound = setTimeout(release, PROBE_RELEASE_BOUND_MS);
      resolve(seconds);
    };
    const answer = (seconds: number) => {
      answered = true;
      if (settled) release();
      else finish(seconds);
    };
    audio.preload = 'metadata';
    audio.addEventListener('loadedmetadata', () => answer(Number.isFinite(audio.duration) && audio.duration > 0 ? audio.duration : 0));
    audio.addEventListener('error', () => answer(0));
    timer = setTimeout(() => finish(0), PROBE_BOUND_MS);
    audio.src = url;
  });
}

/** The asset URL under which the player plays a file of the user's disk. */
export async function toAssetUrl(path: string, isVideo = false): Promise<string> {
  const { localMediaUrl } = await import('@/shell/asset-url');
  return localMediaUrl(path, isVideo);
}

/** One record per path, in the order of the paths; every conversion and probe runs at once. */
export function filesToLocalTracks(paths: readonly string[]): Promise<LocalTrack[]> {
  return Promise.all(
    paths.map(async (filePath): Promise<LocalTrack> => {
      const name = fileNameOf(filePath);
      const isVideo = isVideoExtension(extensionOf(name));
      const audioUrl = await toAssetUrl(filePath, isVideo);
      const durationSec = isVideo ? 0 : await probeMediaDuration(audioUrl);
      return { id: localTrackId(), title: libraryTitle(name), artist: '', filePath, audioUrl, durationSec, isVideo, addedAt: Date.now() };
    }),
  );
}

/** Picks media files in the native dialog; an empty list when it is cancelled. */
export async function pickAudioFiles(): Promise<LocalTrack[]> {
  const { open } = await import('@/shell/dialog');
  const chosen = await open({ multiple: true, filters: [{ name: 'Audio & Video', extensions: [...MEDIA_EXTENSIONS] }] });
  if (chosen === null) return [];
  return filesToLocalTracks(Array.isArray(chosen) ? chosen : [chosen]);
}

/**
 * Picks a folder and lists its media files; null when the dialog is
 * cancelled or answers a list, and when the folder holds no media file. A
 * failed scan rejects with the shell's text.
 */
export async function pickAudioFolder(): Promise<{ folderName: string; tracks: LocalTrack[] } | null> {
  const { open } = await import('@/shell/dialog');
  const chosen = await open({ directory: true });
  if (chosen === null || Array.isArray(chosen)) return null;
  const { readAudioFilesInDir } = await import('@/shell/local-files');
  const entries = await readAudioFilesInDir(chosen);
  if (entries.length === 0) return null;
  const pieces = chosen.split(/[/\\]/).filter((piece) => piece !== '');
  return {
    folderName: pieces.length > 0 ? pieces[pieces.length - 1] : 'Local Folder',
    tracks: await filesToLocalTracks(entries.map((entry) => entry.path)),
  };
}
