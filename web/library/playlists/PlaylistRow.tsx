'use client';
import { ChevronDown, ChevronRight, ListMusic, Play, Search, Shuffle, Trash2 } from 'lucide-react';
import { memo, useCallback, useEffect, useMemo, useState, type MouseEvent, type ReactNode } from 'react';
import type { Track } from '@/player/track';
import { INDIGO_GRADIENT } from '../frame/FrameParts';
import type { HoverCardData } from '../types';
import { filterTracks } from './rules';
import type { Playlist } from '@/services/community';
import { TrackRow } from './TrackRow';
import type { ContextMenuState, RenameState } from './usePlaylistManager';

export interface PlaylistRowProps {
  playlist: Playlist;
  expanded: boolean;
  query: string;
  accent: string;
  currentTrackId?: string;
  isShuffle: boolean;
  isVietnamese: boolean;
  /** The running rename when it is in this playlist. */
  rename: RenameState | null;
  /** The publish toggle (a signed-in user's playlist with tracks, or a published one). */
  publishToggle?: ReactNode;
  onToggleExpanded: (id: string) => void;
  onQuery: (playlistId: string, query: string) => void;
  onPlay: (playlist: Playlist, startIndex: number) => void;
  onAskDelete: (id: string) => void;
  onToggleShuffle: () => void;
  onHover: (card: HoverCardData) => void;
  onLeave: () => void;
  onMenu: (menu: ContextMenuState) => void;
  onRemove: (playlistId: string, trackId: string) => void;
  onRenameValue: (value: string) => void;
  onCommitRename: () => void;
  onCancelRename: () => void;
}

const stop = (event: MouseEvent) => event.stopPropagation();

// A long playlist is drawn in steps: the first rows at once, the rest a
// batch per task, so expanding it never holds the screen still.
const FIRST_ROWS = 60;
const MORE_ROWS = 300;

/**
 * How many of `total` rows to draw; starts again with the first rows when
 * the playlist expands or its query changes, and grows after each paint.
 */
function useGrowingLimit(expanded: boolean, total: number, query: string): number {
  const [limit, setLimit] = useState(FIRST_ROWS);
  const [drawnFor, setDrawnFor] = useState({ expanded, query });
  if (drawnFor.expanded !== expanded || drawnFor.query !== query) {
    setDrawnFor({ expanded, query });
    setLimit(FIRST_ROWS);
  }
  useEffect(() => {
    if (!expanded || limit >= total) return;
    const timer = setTimeout(() => setLimit((shown) => shown + MORE_ROWS), 0);
    return () => clearTimeout(timer);
  }, [expanded, limit, total]);
  return limit;
}

export const PlaylistRow = memo(function PlaylistRow(props: PlaylistRowProps) {
  const { playlist, expanded, query, accent, isVietnamese, isShuffle, onPlay, onMenu } = props;
  const count = playlist.tracks.length;
  const drawn = useMemo(() => (expanded ? filterTracks(playlist.tracks, query) : []), [expanded, playlist.tracks, query]);
  const limit = useGrowingLimit(expanded, drawn.length, query);
  const playFrom = useCallback((index: number) => onPlay(playlist, index), [onPlay, playlist]);
  const openMenu = useCallback(
    (event: MouseEvent, track: Track) =>
      onMenu({
        trackId: track.id,
        playlistId: playlist.id,
        trackTitle: typeof track.title === 'string' ? track.title : '',
        x: event.clientX,
        y: event.clientY,
      }),
    [onMenu, playlist.id],
  );

  return (
    <div className="rounded-xl border border-white/5 bg-white/[0.03]" data-playlist-row={playlist.id}>
      <div
        role="button"
        tabIndex={0}
        className="flex cursor-pointer items-center gap-2.5 px-2.5 py-2"
        onClick={() => props.onToggleExpanded(playlist.id)}
        onKeyDown={(event) => {
          if (event.key === 'Enter') props.onToggleExpanded(playlist.id);
        }}
        onMouseEnter={(event) => {
          const box = event.currentTarget.getBoundingClientRect();
          props.onHover({ name: playlist.name, trackCount: count, y: box.top + box.height / 2 });
        }}
        onMouseLeave={props.onLeave}
        data-playlist-head=""
      >
        <div className="flex h-8 w-8 shrink-0 items-center justify-center rounded-lg bg-white/5">
          <ListMusic className="h-4 w-4" style={{ color: accent }} aria-hidden data-playlist-icon="" />
        </div>
        <div className="min-w-0 flex-1">
          <p className="truncate text-sm font-medium text-white" data-playlist-name="">
            {playlist.name}
          </p>
          <p className="text-[10px] text-white/40" data-playlist-count="">{`${count} ${isVietnamese ? 'bài' : 'tracks'}`}</p>
        </div>
        {props.publishToggle ? <span onClick={stop}>{props.publishToggle}</span> : null}
        {count > 0 ? (
          <button
            type="button"
            aria-label="Play"
            className="flex h-7 w-7 shrink-0 items-center justify-center rounded-full text-white"
            style={{ background: INDIGO_GRADIENT }}
            onClick={(event) => {
              event.stopPropagation();
              onPlay(playlist, 0);
            }}
            data-play-playlist=""
          >
            <Play className="h-3.5 w-3.5" aria-hidden />
          </button>
        ) : (
          <button
            type="button"
            title={isVietnamese ? 'Xóa playlist' : 'Delete playlist'}
            className="flex h-7 w-7 shrink-0 items-center justify-center rounded-full text-white/50 hover:bg-rose-500/15 hover:text-rose-400"
            onClick={(event) => {
              event.stopPropagation();
              props.onAskDelete(playlist.id);
            }}
            data-delete-playlist=""
          >
            <Trash2 className="h-3.5 w-3.5" aria-hidden />
          </button>
        )}
        {expanded ? <ChevronDown className="h-4 w-4 shrink-0 text-white/40" aria-hidden /> : <ChevronRight className="h-4 w-4 shrink-0 text-white/40" aria-hidden />}
      </div>

      {count > 0 ? (
        <div className="flex items-center gap-2 px-2.5 pb-2" onClick={stop} data-playlist-tools="">
          <button
            type="button"
            title={isShuffle ? (isVietnamese ? 'Shuffle đang BẬT' : 'Shuffle ON') : isVietnamese ? 'Shuffle đang TẮT' : 'Shuffle OFF'}
            className={`flex shrink-0 items-center gap-1 rounded-full px-2 py-0.5 text-[10px] ${isShuffle ? 'bg-indigo-500/25 text-indigo-200' : 'bg-white/5 text-white/50'}`}
            onClick={props.onToggleShuffle}
            aria-pressed={isShuffle}
            data-shuffle-pill=""
          >
            <Shuffle className="h-3 w-3" aria-hidden />
            {isVietnamese ? 'Xáo trộn' : 'Shuffle'}
          </button>
          <label className="flex min-w-0 flex-1 items-center gap-1 rounded-full bg-white/5 px-2 py-0.5">
            <Search className="h-3 w-3 shrink-0 text-white/40" aria-hidden />
            <input
              value={query}
              onChange={(event) => props.onQuery(playlist.id, event.target.value)}
              placeholder={isVietnamese ? 'Tìm trong playlist…' : 'Search tracks…'}
              className="min-w-0 flex-1 bg-transparent text-[11px] text-white outline-none placeholder:text-white/30"
              data-track-query=""
            />
          </label>
        </div>
      ) : null}

      {expanded ? (
        <div className="px-1.5 pb-2" data-playlist-tracks="">
          {count === 0 ? (
            <p className="px-2 py-2 text-center text-[11px] text-white/40">{isVietnamese ? 'Playlist trống' : 'Empty playlist'}</p>
          ) : (
            drawn.slice(0, limit).map(({ track, index }, position) => (
              <TrackRow
                key={`${track.id}-${index}`}
                track={track}
                number={position + 1}
                index={index}
                playlistId={playlist.id}
                accent={accent}
                isCurrent={track.id === props.currentTrackId}
                renameValue={props.rename !== null && props.rename.trackId === track.id ? props.rename.value : null}
                isVietnamese={isVietnamese}
                onPlay={playFrom}
                onContextMenu={openMenu}
                onRemove={props.onRemove}
                onRenameValue={props.onRenameValue}
                onCommitRename={props.onCommitRename}
                onCancelRename={props.onCancelRename}
              />
            ))
          )}
        </div>
      ) : null}
    </div>
  );
});
