'use client';
// The Playlist tab's overlays: the track context menu, the delete
// confirmation and the Add-to-Playlist dialog. The sidebar puts them into
// the document body.
import { Check, ListMusic, Pencil, Plus, Trash2, X, type LucideIcon } from 'lucide-react';
import type { Track } from '@/player/track';
import { LoadFailure } from '@/player/feed/LoadFailure';
import { holdsTrack } from './rules';
import type { Playlist } from '@/services/community';
import type { ContextMenuState } from './usePlaylistManager';

const MENU_MARGIN_X = 200;
const MENU_MARGIN_Y = 100;

/** Where the menu opens: at the pointer, kept inside the window. */
export function menuPosition(x: number, y: number, width: number, height: number): { left: number; top: number } {
  return { left: Math.min(x, width - MENU_MARGIN_X), top: Math.min(y, height - MENU_MARGIN_Y) };
}

/** One row of the track menu; `item` names its data-menu-<item> attribute. */
function MenuItem({ item, icon: Icon, label, onClick }: { item: 'rename' | 'add'; icon: LucideIcon; label: string; onClick: () => void }) {
  return (
    <button
      type="button"
      className="flex w-full items-center gap-2 px-3 py-1.5 text-left text-xs text-white hover:bg-white/10"
      onClick={onClick}
      {...{ [`data-menu-${item}`]: '' }}
    >
      <Icon className="h-3.5 w-3.5" aria-hidden />
      {label}
    </button>
  );
}

interface TrackContextMenuProps {
  menu: ContextMenuState;
  isVietnamese: boolean;
  onClose: () => void;
  onRename: (menu: ContextMenuState) => void;
  onAddElsewhere: (menu: ContextMenuState) => void;
}

export function TrackContextMenu({ menu, isVietnamese, onClose, onRename, onAddElsewhere }: TrackContextMenuProps) {
  const { left, top } = menuPosition(menu.x, menu.y, window.innerWidth, window.innerHeight);
  return (
    <div
      className="fixed inset-0 z-[10000]"
      onClick={onClose}
      onContextMenu={(event) => {
        event.preventDefault();
        onClose();
      }}
      data-track-menu-layer=""
    >
      <div
        className="fixed min-w-[180px] overflow-hidden rounded-xl border border-white/10 py-1 shadow-2xl"
        style={{ left, top, background: '#0e1832' }}
        onClick={(event) => event.stopPropagation()}
        data-track-menu=""
      >
        <p className="max-w-[160px] truncate px-3 py-1.5 text-[11px] text-white/40">{menu.trackTitle}</p>
        <MenuItem item="rename" icon={Pencil} label={isVietnamese ? 'Đổi tên' : 'Rename'} onClick={() => onRename(menu)} />
        <MenuItem
          item="add"
          icon={Plus}
          label={isVietnamese ? 'Thêm vào playlist khác' : 'Add to another playlist'}
          onClick={() => onAddElsewhere(menu)}
        />
      </div>
    </div>
  );
}

interface DeletePlaylistDialogProps {
  name: string;
  isVietnamese: boolean;
  onCancel: () => void;
  onDelete: () => void;
}

export function DeletePlaylistDialog({ name, isVietnamese, onCancel, onDelete }: DeletePlaylistDialogProps) {
  return (
    <div
      className="fixed inset-0 z-[9999] flex items-center justify-center p-4"
      style={{ background: 'rgba(0,0,0,0.6)', backdropFilter: 'blur(4px)' }}
      onClick={onCancel}
      data-delete-dialog=""
    >
      <div className="w-full max-w-sm rounded-2xl border border-white/10 bg-gray-900 p-5 text-center shadow-2xl" onClick={(event) => event.stopPropagation()}>
        <div className="mx-auto mb-3 flex h-12 w-12 items-center justify-center rounded-full" style={{ background: 'rgba(239,68,68,0.12)' }}>
          <Trash2 className="h-5 w-5 text-rose-400" aria-hidden />
        </div>
        <h3 className="text-base font-semibold text-white">{isVietnamese ? 'Xóa playlist?' : 'Delete playlist?'}</h3>
        <p className="mt-1.5 text-xs text-white/50">
          {isVietnamese
            ? 'Hành động này không thể hoàn tác. Playlist sẽ bị xóa vĩnh viễn.'
            : 'This action cannot be undone. The playlist will be permanently deleted.'}
        </p>
        <p className="mt-2 truncate text-sm font-medium text-white" data-delete-name="">{`“${name}”`}</p>
        <div className="mt-4 flex gap-2">
          <button type="button" className="flex-1 rounded-xl bg-white/10 py-2 text-sm text-white hover:bg-white/15" onClick={onCancel} data-delete-cancel="">
            {isVietnamese ? 'Hủy' : 'Cancel'}
          </button>
          <button type="button" className="flex-1 rounded-xl bg-rose-600 py-2 text-sm font-semibold text-white hover:bg-rose-500" onClick={onDelete} data-delete-confirm="">
            {isVietnamese ? 'Xóa' : 'Delete'}
          </button>
        </div>
      </div>
    </div>
  );
}

interface AddToPlaylistDialogProps {
  track: Track | null;
  playlists: readonly Playlist[];
  accent: string;
  background: string;
  isVietnamese: boolean;
  /** A refused add; the dialog stays open for another choice. */
  error: string;
  /** The list could not be loaded: its text, with a Retry, instead of "No playlists". */
  loadError: string;
  onRetry: () => void;
  onClose: () => void;
  onPick: (playlist: Playlist) => void;
}

export function AddToPlaylistDialog({ track, playlists, accent, background, isVietnamese, error, loadError, onRetry, onClose, onPick }: AddToPlaylistDialogProps) {
  return (
    // A click outside the card leaves the dialog open.
    <div
      className="fixed inset-0 z-[9999] flex items-center justify-center p-4"
      style={{ background: 'rgba(0,0,0,0.6)', backdropFilter: 'blur(4px)' }}
      data-add-dialog=""
    >
      <div
        className="flex max-h-[80vh] w-full max-w-sm flex-col overflow-hidden rounded-[28px] border border-white/10 shadow-2xl"
        style={{ background }}
        data-add-card=""
      >
        <div className="flex items-start justify-between gap-2 px-5 pb-3 pt-5">
          <div className="min-w-0">
            <h3 className="text-base font-semibold text-white">{isVietnamese ? 'Thêm vào Playlist' : 'Add to Playlist'}</h3>
            <p className="max-w-[200px] truncate text-xs text-white/50" data-add-track-title="">
              {typeof track?.title === 'string' ? track.title : ''}
            </p>
          </div>
          <button type="button" aria-label="Close" className="rounded-full p-1 text-white/60 hover:bg-white/10 hover:text-white" onClick={onClose} data-add-close="">
            <X className="h-4 w-4" aria-hidden />
          </button>
        </div>
        {error !== '' ? (
          <p className="mx-5 mb-2 rounded-lg border border-rose-500/30 bg-rose-500/10 px-3 py-2 text-xs text-rose-200" role="alert" data-add-error="">
            {error}
          </p>
        ) : null}
        <div className="min-h-0 flex-1 overflow-y-auto px-3 pb-4">
          {playlists.length === 0 && loadError !== '' ? (
            <LoadFailure text={loadError} isVietnamese={isVietnamese} onRetry={onRetry} />
          ) : playlists.length === 0 ? (
            <p className="px-2 py-6 text-center text-xs text-white/50">
              {isVietnamese ? 'Chưa có playlist. Tạo playlist trước.' : 'No playlists. Create one first.'}
            </p>
          ) : (
            playlists.map((playlist) => (
              <button
                key={playlist.id}
                type="button"
                className="flex w-full items-center gap-3 rounded-xl px-2 py-2 text-left hover:bg-white/10"
                onClick={() => onPick(playlist)}
                data-add-target={playlist.id}
              >
                <span className="flex h-8 w-8 shrink-0 items-center justify-center rounded-lg bg-white/5">
                  <ListMusic className="h-4 w-4" style={{ color: accent }} aria-hidden />
                </span>
                <span className="min-w-0 flex-1">
                  <span className="block truncate text-sm text-white">{playlist.name}</span>
                  <span className="block text-[10px] text-white/40">{`${playlist.tracks.length} tracks`}</span>
                </span>
                {track && holdsTrack(playlist, track.id) ? <Check className="h-4 w-4 shrink-0 text-emerald-400" aria-label="Added" data-add-check="" /> : null}
              </button>
            ))
          )}
        </div>
      </div>
    </div>
  );
}
