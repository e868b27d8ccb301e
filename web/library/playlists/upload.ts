// The upload of the user's own files into a cloud playlist: the "Files"
// button's pickers, Save and Cancel. Plain functions over the sidebar's
// upload state and the services they call, so that they run without React.
import type { Track } from '@/player/track';
import type { Playlist } from '@/services/community';
import type { OpenDialogOptions } from '@/shell/dialog';
import { isVideoExtension } from '@/shell/asset-url';
import type { CopyResult } from '@/shell/local-files';
import { extensionOf, fileNameOf, localTrackId, uploadTitle } from '../localFiles';
import type { UploadState } from './UploadPanel';

/** What the desktop dialog offers: the media extensions of the folder scan without "aiff". */
export const UPLOAD_EXTENSIONS = ['mp3', 'flac', 'm4a', 'wav', 'ogg', 'aac', 'opus', 'wma', 'mp4', 'mov', 'webm', 'mkv', 'm4v'] as const;

/** What the browser's file chooser accepts. */
export const BROWSER_ACCEPT = 'audio/*,.mp3,.m4a,.ogg,.flac,.wav';

/** The longest the browser path waits for a file's duration; 0 after it. */
export const BLOB_PROBE_BOUND_MS = 4000;

export const UPLOAD_FAILED = 'Upload failed';

/** The services and platform parts the flow calls. */
export interface UploadServices {
  isDesktop: () => boolean;
  openDialog: (options: OpenDialogOptions) => Promise<string | string[] | null>;
  copyFiles: (playlistId: string, filePaths: readonly string[]) => Promise<CopyResult[]>;
  mediaUrl: (path: string, isVideo: boolean) => string | Promise<string>;
  createPlaylist: (name: string) => Promise<Playlist>;
  addTrack: (playlistId: string, track: Track, silent: boolean) => Promise<void>;
  probeDuration: (blob: Blob) => Promise<number>;
  putCachedBlob: (id: string, blob: Blob) => Promise<void>;
  putMemoryBlob: (id: string, blob: Blob) => void;
  today: () => string;
}

/** The sidebar's side: its upload state (read and written at once) and what it does around a save. */
export interface UploadHost {
  state: () => UploadState;
  update: (change: (state: UploadState) => UploadState) => void;
  setError: (text: string) => void;
  showPlaylistsTab: () => void;
  clickFileInput: () => void;
  /** A playlist made for the upload: first in the list, expanded. */
  playlistCreated: (playlist: Playlist) => void;
  loadPlaylists: () => Promise<void>;
  expand: (playlistId: string) => void;
}

/** The probe's answer, or 0 once `ms` have passed without one. */
export function boundedProbe(probe: Promise<number>, ms: number = BLOB_PROBE_BOUND_MS): Promise<number> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const bound = new Promise<number>((resolve) => {
    timer = setTimeout(() => resolve(0), ms);
  });
  return Promise.race([probe, bound]).finally(() => clearTimeout(timer));
}

/** The "Files" button: the native dialog in the desktop shell, else the hidden file input. */
export async function pickFiles(host: UploadHost, services: UploadServices): Promise<void> {
  if (!services.isDesktop()) {
    host.clickFileInput();
    return;
  }
  const chosen = await services.openDialog({ multiple: true, filters: [{ name: 'Audio & Video', extensions: [...UPLOAD_EXTENSIONS] }] });
  if (chosen === null) return;
  const paths = Array.isArray(chosen) ? chosen : [chosen];
  if (paths.length === 0) return;
  host.showPlaylistsTab();
  host.update((state) => ({ ...state, pendingPaths: paths, made: [], added: 0 }));
}

/** The hidden file input's change: its files become the pending ones; its value is emptied so the same file can be chosen again. */
export function filesChosen(host: UploadHost, input: HTMLInputElement): void {
  const files = Array.from(input.files ?? []);
  if (files.length > 0) {
    host.showPlaylistsTab();
    host.update((state) => ({ ...state, pendingFiles: files, made: [], added: 0 }));
  }
  input.value = '';
}

export function cancelUpload(host: UploadHost): void {
  host.update((state) => ({ ...state, pendingFiles: [], pendingPaths: [], targetId: '', newName: '', made: [], added: 0 }));
}

/** Another target: the files made so far go into it as well on the next save. */
export function chooseTarget(host: UploadHost, targetId: string): void {
  host.update((state) => (state.targetId === targetId ? state : { ...state, targetId, added: 0 }));
}

function percent(done: number, count: number): number {
  return Math.round((done / count) * 100);
}

/** Copies one picked file into the playlist's folder and makes its track. */
async function copiedTrack(services: UploadServices, playlistId: string, path: string): Promise<Track> {
  const [copy] = await services.copyFiles(playlistId, [path]);
  if (!copy) throw new Error(UPLOAD_FAILED);
  const name = fileNameOf(copy.destPath);
  const isVideo = isVideoExtension(extensionOf(name));
  return {
    id: localTrackId(),
    title: uploadTitle(name),
    artist: '',
    audioUrl: await services.mediaUrl(copy.destPath, isVideo),
    durationSec: 0,
    source: 'local',
    isVideo,
  };
}

/** Stores one chosen file in both cache layers and makes its "local:" track. */
async function cachedTrack(services: UploadServices, file: File): Promise<Track> {
  const id = localTrackId();
  const durationSec = await boundedProbe(services.probeDuration(file));
  await services.putCachedBlob(id, file);
  services.putMemoryBlob(id, file);
  return { id, title: uploadTitle(file.name), artist: '', audioUrl: `local:${id}`, durationSec, source: 'local' };
}

/**
 * Saves the pending files into the chosen playlist, or into a new one. One
 * save runs at a time. On a failure the pending files, the name and what
 * was done stay: the target becomes the playlist the save made, and a retry
 * neither makes a second playlist nor copies or adds a file again (each
 * file is copied by a call of its own, so a failure never leaves copies it
 * does not know of).
 */
export async function saveUpload(host: UploadHost, services: UploadServices): Promise<void> {
  const start = host.state();
  const desktop = start.pendingPaths.length > 0;
  const count = desktop ? start.pendingPaths.length : start.pendingFiles.length;
  if (start.saving || count === 0) return;
  host.update((state) => ({ ...state, saving: true, progress: 0 }));
  host.setError('');
  try {
    let targetId = start.targetId;
    if (targetId === '') {
      const name = start.newName.trim() || `My Playlist ${services.today()}`;
      const created = await services.createPlaylist(name);
      host.playlistCreated(created);
      targetId = created.id;
      host.update((state) => ({ ...state, targetId: created.id, added: 0 }));
    }
    for (let index = host.state().added; index < count; index++) {
      let track = host.state().made[index];
      if (track === undefined) {
        const made = desktop ? await copiedTrack(services, targetId, start.pendingPaths[index]) : await cachedTrack(services, start.pendingFiles[index]);
        track = made;
        host.update((state) => {
          const next = [...state.made];
          next[index] = made;
          return { ...state, made: next };
        });
      }
      await services.addTrack(targetId, track, true);
      host.update((state) => ({ ...state, added: index + 1, progress: percent(index + 1, count) }));
    }
    await host.loadPlaylists();
    host.update((state) => ({ ...state, pendingFiles: [], pendingPaths: [], targetId: '', newName: '', made: [], added: 0 }));
    host.expand(targetId);
  } catch (failure) {
    // The shell rejects with a plain text, which carries no message.
    host.setError(failure instanceof Error && failure.message !== '' ? failure.message : UPLOAD_FAILED);
  } finally {
    host.update((state) => ({ ...state, saving: false, progress: 0 }));
  }
}
