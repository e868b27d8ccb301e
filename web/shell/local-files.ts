// The desktop shell's two commands for the user's own files.
import { invoke } from './ipc';

/** One media file found by the folder scan. */
export interface AudioFileEntry {
  path: string;
  name: string;
}

/** One file copied into a playlist's folder. */
export interface CopyResult {
  srcPath: string;
  destPath: string;
}

/**
 * Copies the files into the playlist's folder of the app data directory, a
 * taken name numbered ("a_1.mp3"). Rejects with the shell's plain error text.
 */
export function copyFilesToPlaylistDir(playlistId: string, filePaths: readonly string[]): Promise<CopyResult[]> {
  return invoke<CopyResult[]>('copy_files_to_playlist_dir', { playlistId, filePaths: [...filePaths] });
}

/** The media files directly inside a folder, sorted by name. Rejects with the shell's plain error text. */
export function readAudioFilesInDir(dirPath: string): Promise<AudioFileEntry[]> {
  return invoke<AudioFileEntry[]>('read_audio_files_in_dir', { dirPath });
}
