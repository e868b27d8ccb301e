'use client';

import { Loader2 } from 'lucide-react';
import { createPortal } from 'react-dom';
import type { Playlist } from '@/services/community';

export interface TikTokSaveSheetProps {
  playlists: readonly Playlist[];
  loading: boolean;
  isDark: boolean;
  isVietnamese: boolean;
  onPick: (playlistId: string) => void;
  onClose: () => void;
}

/** The feed's "Save to playlist" sheet, over the whole page. */
export function TikTokSaveSheet({ playlists, loading, isDark, isVietnamese, onPick, onClose }: TikTokSaveSheetProps) {
  const panel = isDark ? 'bg-gray-900 text-white' : 'bg-white text-gray-900';
  const row = isDark ? 'hover:bg-white/10' : 'hover:bg-black/5';
  return createPortal(
    <div className="fixed inset-0 flex flex-col justify-end" style={{ zIndex: 9999 }} data-tiktok-save-sheet="">
      <div className="absolute inset-0 bg-black/60 backdrop-blur-sm" onClick={onClose} data-tiktok-save-backdrop="" />
      <div className={`relative flex max-h-[70vh] w-full flex-col rounded-t-2xl p-4 shadow-2xl ${panel}`}>
        <div className="mb-3 flex items-center justify-between">
          <h2 className="text-base font-semibold">{isVietnamese ? 'Lưu vào playlist' : 'Save to playlist'}</h2>
          <button type="button" onClick={onClose} className="rounded-full px-3 py-1 text-sm text-gray-400 hover:text-gray-200">
            {isVietnamese ? 'Hủy' : 'Cancel'}
          </button>
        </div>
        {loading ? (
          <div className="flex justify-center py-6" data-tiktok-save-loading="">
            <Loader2 className="h-7 w-7 animate-spin text-gray-400" />
          </div>
        ) : playlists.length === 0 ? (
          <p className="py-6 text-center text-sm text-gray-400">{isVietnamese ? 'Chưa có playlist nào' : 'No playlists yet'}</p>
        ) : (
          <div className="overflow-y-auto">
            {playlists.map((playlist) => (
              <button
                key={playlist.id}
                type="button"
                onClick={() => onPick(playlist.id)}
                className={`flex w-full flex-col items-start rounded-lg px-3 py-2 text-left ${row}`}
                data-tiktok-save-row={playlist.id}
              >
                <span className="w-full truncate text-sm font-medium">{playlist.name}</span>
                <span className="text-xs text-gray-400">
                  {playlist.tracks?.length ?? 0} {isVietnamese ? 'bài' : 'tracks'}
                </span>
              </button>
            ))}
          </div>
        )}
      </div>
    </div>,
    document.body,
  );
}
