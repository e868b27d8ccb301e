'use client';
// The card of the files waiting to be saved into a playlist. The upload
// flow fills and runs it; this draws its state.
import { Loader2, Music2, Upload } from 'lucide-react';
import type { Track } from '@/player/track';
import type { Playlist } from '@/services/community';
import { fileNameOf, withoutExtension } from '../localFiles';

/** The state the sidebar keeps for an upload of local files. */
export interface UploadState {
  /** Picked in the desktop shell. */
  pendingPaths: string[];
  /** Picked through the browser's file chooser. */
  pendingFiles: File[];
  /** Chosen playlist id; the empty text means a new playlist. */
  targetId: string;
  newName: string;
  saving: boolean;
  progress: number;
  /**
   * What a save already did for the pending files, kept for a retry after a
   * failure: the track made for each file (its copy or cached blob exists),
   * by the file's place in the list, and how many of them the target holds.
   */
  made: (Track | undefined)[];
  added: number;
}

export const IDLE_UPLOAD: UploadState = { pendingPaths: [], pendingFiles: [], targetId: '', newName: '', saving: false, progress: 0, made: [], added: 0 };

/** A file name without its extension; a native path counts from its last separator. */
export function pendingName(nameOrPath: string): string {
  return withoutExtension(fileNameOf(nameOrPath));
}

export function pendingNames(state: UploadState): string[] {
  return [...state.pendingPaths, ...state.pendingFiles.map((file) => file.name)].map(pendingName);
}

interface UploadPanelProps {
  state: UploadState;
  playlists: readonly Playlist[];
  isVietnamese: boolean;
  onTarget: (id: string) => void;
  onNewName: (name: string) => void;
  onCancel: () => void;
  onSave: () => void;
}

export function UploadPanel({ state, playlists, isVietnamese, onTarget, onNewName, onCancel, onSave }: UploadPanelProps) {
  const names = pendingNames(state);
  return (
    <div className="space-y-2 rounded-xl border border-indigo-400/20 bg-indigo-500/10 p-3" data-upload-panel="">
      <p className="flex items-center gap-1.5 text-xs font-medium text-indigo-100" data-upload-count="">
        <Upload className="h-3.5 w-3.5" aria-hidden />
        {isVietnamese ? `${names.length} file đã chọn` : `${names.length} file(s) selected`}
      </p>
      <ul className="max-h-20 space-y-0.5 overflow-y-auto" data-upload-names="">
        {names.map((name, index) => (
          <li key={index} className="flex items-center gap-1.5 truncate text-[11px] text-white/70">
            <Music2 className="h-3 w-3 shrink-0 text-indigo-300" aria-hidden />
            <span className="truncate">{name}</span>
          </li>
        ))}
      </ul>
      <label className="block text-[11px] text-white/60">
        {isVietnamese ? 'Thêm vào:' : 'Add to:'}
        <select
          value={state.targetId}
          onChange={(event) => onTarget(event.target.value)}
          className="mt-1 w-full rounded-lg bg-white/10 px-2 py-1 text-xs text-white outline-none"
          data-upload-target=""
        >
          <option value="">{isVietnamese ? '+ Tạo playlist mới' : '+ New playlist'}</option>
          {playlists.map((playlist) => (
            <option key={playlist.id} value={playlist.id}>
              {playlist.name}
            </option>
          ))}
        </select>
      </label>
      {state.targetId === '' ? (
        <input
          value={state.newName}
          onChange={(event) => onNewName(event.target.value)}
          placeholder={isVietnamese ? 'Tên playlist mới…' : 'New playlist name…'}
          className="w-full rounded-lg bg-white/10 px-2 py-1 text-xs text-white outline-none placeholder:text-white/30"
          data-upload-name=""
        />
      ) : null}
      {state.saving ? (
        <div data-upload-progress="">
          <div className="h-1.5 overflow-hidden rounded-full bg-white/10">
            <div className="h-full bg-indigo-400" style={{ width: `${state.progress}%` }} />
          </div>
          <p className="mt-0.5 text-right text-[10px] text-white/50">{`${state.progress}%`}</p>
        </div>
      ) : null}
      <div className="flex gap-2">
        <button type="button" disabled={state.saving} className="flex-1 rounded-lg bg-white/10 py-1.5 text-xs text-white disabled:opacity-50" onClick={onCancel} data-upload-cancel="">
          {isVietnamese ? 'Hủy' : 'Cancel'}
        </button>
        <button
          type="button"
          disabled={state.saving}
          className="flex flex-1 items-center justify-center gap-1 rounded-lg bg-indigo-600 py-1.5 text-xs font-semibold text-white disabled:opacity-50"
          onClick={onSave}
          data-upload-save=""
        >
          {state.saving ? <Loader2 className="h-3 w-3 animate-spin" aria-hidden /> : null}
          {state.saving ? (isVietnamese ? 'Đang lưu…' : 'Saving…') : isVietnamese ? 'Lưu' : 'Save'}
        </button>
      </div>
    </div>
  );
}
