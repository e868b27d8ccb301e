'use client';
// The Playlist tab: the user's cloud playlists with their tracks, the create
// form, the upload panel and the error box.
import { ListMusic, Loader2, Plus, Upload } from 'lucide-react';
import { useEffect, useRef, type ReactNode } from 'react';
import { LoadFailure } from '@/player/feed/LoadFailure';
import { INDIGO_GRADIENT } from '../frame/FrameParts';
import type { HoverCardData } from '../types';
import { PlaylistRow } from './PlaylistRow';
import type { Playlist } from '@/services/community';
import { UploadPanel, type UploadState } from './UploadPanel';
import type { PlaylistManager } from './usePlaylistManager';

export interface PlaylistTabProps {
  manager: PlaylistManager;
  playlists: readonly Playlist[];
  loading: boolean;
  error: string;
  /** The error is a failed load of the list: the box offers Retry. */
  loadFailed: boolean;
  onRetry: () => void;
  signedIn: boolean;
  accent: string;
  currentTrackId?: string;
  isShuffle: boolean;
  isVietnamese: boolean;
  upload: UploadState;
  onPickFiles: () => void;
  onUploadTarget: (id: string) => void;
  onUploadName: (name: string) => void;
  onUploadCancel: () => void;
  onUploadSave: () => void;
  onSignIn: () => void;
  onToggleShuffle: () => void;
  onPlay: (playlist: Playlist, startIndex: number) => void;
  onHover: (card: HoverCardData) => void;
  onLeave: () => void;
  /** The publish toggle of a playlist row, for a signed-in user. */
  publishToggle?: (playlist: Playlist) => ReactNode;
}

function CreateForm({ manager, isVietnamese }: { manager: PlaylistManager; isVietnamese: boolean }) {
  const inputRef = useRef<HTMLInputElement>(null);
  useEffect(() => inputRef.current?.focus(), []);
  return (
    <div className="space-y-2 rounded-xl border border-white/10 bg-white/5 p-3" data-create-form="">
      <input
        ref={inputRef}
        value={manager.createName}
        onChange={(event) => manager.setCreateName(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === 'Enter') void manager.submitCreatePlaylist();
          else if (event.key === 'Escape') manager.setCreateShown(false);
        }}
        placeholder={isVietnamese ? 'Tên playlist…' : 'Playlist name…'}
        className="w-full rounded-lg bg-white/10 px-2.5 py-1.5 text-sm text-white outline-none placeholder:text-white/30"
        data-create-name=""
      />
      <div className="flex gap-2">
        <button
          type="button"
          className="flex-1 rounded-lg py-1.5 text-xs font-semibold text-white"
          style={{ background: INDIGO_GRADIENT }}
          onClick={() => void manager.submitCreatePlaylist()}
          data-create-submit=""
        >
          {isVietnamese ? 'Tạo' : 'Create'}
        </button>
        <button type="button" className="flex-1 rounded-lg bg-white/10 py-1.5 text-xs text-white" onClick={() => manager.setCreateShown(false)} data-create-cancel="">
          {isVietnamese ? 'Hủy' : 'Cancel'}
        </button>
      </div>
    </div>
  );
}

function EmptyView({ signedIn, isVietnamese, onSignIn }: { signedIn: boolean; isVietnamese: boolean; onSignIn: () => void }) {
  return (
    <div className="flex flex-col items-center gap-2 px-4 py-10 text-center" data-playlists-empty={signedIn ? 'signed-in' : 'signed-out'}>
      <ListMusic className="h-8 w-8 text-white/20" aria-hidden />
      {signedIn ? (
        <>
          <p className="text-sm font-medium text-white/80">{isVietnamese ? 'Chưa có playlist nào' : 'No playlists yet'}</p>
          <p className="text-xs text-white/40">{isVietnamese ? 'Tạo playlist để lưu nhạc yêu thích' : 'Create a playlist to save your favorite tracks'}</p>
        </>
      ) : (
        <>
          <p className="text-sm font-medium text-white/80">{isVietnamese ? 'Chưa đăng nhập' : 'Not signed in'}</p>
          <p className="text-xs text-white/40">{isVietnamese ? 'Đăng nhập để xem playlist của bạn' : 'Sign in to see your playlists'}</p>
          <button
            type="button"
            className="mt-1 rounded-full px-4 py-1.5 text-xs font-semibold text-white"
            style={{ background: INDIGO_GRADIENT }}
            onClick={onSignIn}
            data-sign-in=""
          >
            {isVietnamese ? 'Đăng nhập' : 'Sign in'}
          </button>
        </>
      )}
    </div>
  );
}

export function PlaylistTab(props: PlaylistTabProps) {
  const { manager, playlists, isVietnamese } = props;
  const { setMenu } = manager;
  const pending = props.upload.pendingPaths.length + props.upload.pendingFiles.length > 0;
  const showEmpty = playlists.length === 0 && !props.loading && !manager.createShown && props.error === '';
  const askDelete = manager.setDeleteId;

  return (
    <div className="flex h-full flex-col" data-tab-view="playlists">
      <div className="flex shrink-0 items-center justify-between px-4 pb-2">
        <p className="text-xs font-semibold uppercase tracking-wider text-white/60">{isVietnamese ? 'Playlist của tôi' : 'My Playlists'}</p>
        <div className="flex items-center gap-1.5">
          <button
            type="button"
            title={isVietnamese ? 'Thêm file nhạc vào playlist' : 'Add audio files to playlist'}
            className="flex items-center gap-1 rounded-full bg-white/10 px-2.5 py-1 text-[11px] font-semibold text-white hover:bg-white/20"
            onClick={props.onPickFiles}
            data-pick-files=""
          >
            <Upload className="h-3 w-3" aria-hidden />
            Files
          </button>
          <button
            type="button"
            className="flex items-center gap-1 rounded-full px-2.5 py-1 text-[11px] font-semibold text-white"
            style={{ background: INDIGO_GRADIENT }}
            onClick={() => manager.setCreateShown(true)}
            data-create-open=""
          >
            <Plus className="h-3 w-3" aria-hidden />
            Playlist
          </button>
        </div>
      </div>
      <div className="min-h-0 flex-1 space-y-2 overflow-y-auto px-3 pb-4" data-playlists-scroll="">
        {manager.createShown ? <CreateForm manager={manager} isVietnamese={isVietnamese} /> : null}
        {pending ? (
          <UploadPanel
            state={props.upload}
            playlists={playlists}
            isVietnamese={isVietnamese}
            onTarget={props.onUploadTarget}
            onNewName={props.onUploadName}
            onCancel={props.onUploadCancel}
            onSave={props.onUploadSave}
          />
        ) : null}
        {props.error !== '' && props.loadFailed ? (
          <div data-playlist-error="">
            <LoadFailure text={props.error} isVietnamese={isVietnamese} onRetry={props.onRetry} />
          </div>
        ) : props.error !== '' ? (
          <p className="rounded-lg border border-rose-500/30 bg-rose-500/10 px-3 py-2 text-xs text-rose-200" data-playlist-error="">
            {props.error}
          </p>
        ) : null}
        {props.loading ? (
          <div className="flex justify-center py-6" data-playlists-loading="">
            <Loader2 className="h-5 w-5 animate-spin text-white/40" aria-hidden />
          </div>
        ) : null}
        {showEmpty ? <EmptyView signedIn={props.signedIn} isVietnamese={isVietnamese} onSignIn={props.onSignIn} /> : null}
        {playlists.map((playlist) => (
          <PlaylistRow
            key={playlist.id}
            playlist={playlist}
            expanded={manager.expandedId === playlist.id}
            query={manager.queries[playlist.id] ?? ''}
            accent={props.accent}
            currentTrackId={props.currentTrackId}
            isShuffle={props.isShuffle}
            isVietnamese={isVietnamese}
            publishToggle={props.publishToggle?.(playlist)}
            rename={manager.rename !== null && manager.rename.playlistId === playlist.id ? manager.rename : null}
            onToggleExpanded={manager.toggleExpanded}
            onQuery={manager.setQuery}
            onPlay={props.onPlay}
            onAskDelete={askDelete}
            onToggleShuffle={props.onToggleShuffle}
            onHover={props.onHover}
            onLeave={props.onLeave}
            onMenu={setMenu}
            onRemove={manager.removeTrack}
            onRenameValue={manager.setRenameValue}
            onCommitRename={manager.commitRename}
            onCancelRename={manager.cancelRename}
          />
        ))}
      </div>
    </div>
  );
}
