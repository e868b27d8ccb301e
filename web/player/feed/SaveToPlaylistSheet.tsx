'use client';

import { ListMusic, Plus, X } from 'lucide-react';
import { createPortal } from 'react-dom';
import type { Playlist } from '@/services/community';
import { LoadFailure } from './LoadFailure';

export interface SaveToPlaylistSheetProps {
  playlists: readonly Playlist[];
  playlistsLoading: boolean;
  /** A refused save. */
  playlistError: string;
  /** A failed load of the list: shown with Retry in place of "No playlists yet". */
  loadError: string;
  onRetry: () => void;
  isDark: boolean;
  isVietnamese: boolean;
  onPick: (playlistId: string) => void;
  onClose: () => void;
}

/** "Save to Playlist": the user's cloud playlists, drawn over everything. */
export function SaveToPlaylistSheet({
  playlists,
  playlistsLoading,
  playlistError,
  loadError,
  onRetry,
  isDark,
  isVietnamese,
  onPick,
  onClose,
}: SaveToPlaylistSheetProps) {
  const panel = isDark ? 'bg-gray-900 text-white' : 'bg-white text-gray-900';
  const sheet = (
    <div
      className="fixed inset-0 flex items-end justify-center bg-black/60 p-4 sm:items-center"
      style={{ zIndex: 9995 }}
      onClick={onClose}
      data-save-sheet=""
    >
      <div
        className={`w-full max-w-sm rounded-2xl p-4 shadow-2xl ${panel}`}
        onClick={(event) => event.stopPropagation()}
        data-save-sheet-panel=""
      >
        <div className="mb-3 flex items-center gap-2">
          <ListMusic className="h-5 w-5 text-indigo-400" />
          <h2 className="flex-1 text-base font-semibold">{isVietnamese ? 'Lưu vào Playlist' : 'Save to Playlist'}</h2>
          <button type="button" onClick={onClose} aria-label="Close" className="rounded-full p-1 hover:bg-white/10">
            <X className="h-5 w-5" />
          </button>
        </div>
        {playlistError !== '' ? (
          <div className="mb-3 rounded-lg border border-red-500/40 bg-red-500/10 px-3 py-2 text-sm text-red-400" data-save-sheet-error="">
            {playlistError}
          </div>
        ) : null}
        {playlistsLoading ? (
          <div className="flex justify-center py-6">
            <ListMusic className="h-8 w-8 animate-pulse text-gray-500" />
          </div>
        ) : playlists.length === 0 && loadError !== '' ? (
          <LoadFailure text={loadError} isVietnamese={isVietnamese} onRetry={onRetry} />
        ) : playlists.length === 0 ? (
          <p className="py-4 text-center text-sm text-gray-400">
            {isVietnamese ? 'Chưa có playlist nào. Tạo playlist trong thư viện nhạc.' : 'No playlists yet. Create one in the music library.'}
          </p>
        ) : (
          <div className="max-h-72 overflow-y-auto">
            {playlists.map((playlist) => (
              <button
                key={playlist.id}
                type="button"
                onClick={() => onPick(playlist.id)}
                className="flex w-full items-center gap-3 rounded-lg px-2 py-2 text-left hover:bg-white/10"
              >
                <Plus className="h-4 w-4 shrink-0 text-indigo-400" />
                <span className="min-w-0 flex-1 truncate text-sm">{playlist.name}</span>
                <span className="shrink-0 text-xs text-gray-400">
                  {playlist.tracks.length}
                  {isVietnamese ? ' bài' : ' tracks'}
                </span>
              </button>
            ))}
          </div>
        )}
      </div>
    </div>
  );
  return createPortal(sheet, document.body);
}
