'use client';
import { AudioWaveform, HardDrive, Play, X } from 'lucide-react';
import { memo, useEffect, useRef, type MouseEvent } from 'react';
import { formatElapsed as formatDuration } from '@/player/feed/queue';
import type { Track } from '@/player/track';
import { isLocalTrack } from './rules';

export interface TrackRowProps {
  track: Track;
  /** Position among the drawn rows, from 1. */
  number: number;
  /** Index in the whole playlist. */
  index: number;
  playlistId: string;
  accent: string;
  isCurrent: boolean;
  /** The rename value while this row's title is being edited. */
  renameValue: string | null;
  isVietnamese: boolean;
  onPlay: (index: number) => void;
  onContextMenu: (event: MouseEvent, track: Track) => void;
  onRemove: (playlistId: string, trackId: string) => void;
  onRenameValue: (value: string) => void;
  onCommitRename: () => void;
  onCancelRename: () => void;
}

// Rows out of view skip layout and paint until scrolled near: a playlist of
// thousands of tracks expands without laying out every row.
const ROW_STYLE = { contentVisibility: 'auto', containIntrinsicSize: 'auto 40px' } as const;

/** One track of an expanded playlist. */
export const TrackRow = memo(function TrackRow(props: TrackRowProps) {
  const { track, accent, isCurrent, isVietnamese } = props;
  const editing = props.renameValue !== null;
  const inputRef = useRef<HTMLInputElement>(null);
  // Escape ends the rename; the blur that follows must not commit it.
  const cancelled = useRef(false);

  useEffect(() => {
    if (editing) {
      cancelled.current = false;
      inputRef.current?.focus();
    }
  }, [editing]);

  const title = typeof track.title === 'string' ? track.title : '';
  const artist = typeof track.artist === 'string' ? track.artist : '';
  const thumbnail = typeof track.thumbnailUrl === 'string' && track.thumbnailUrl !== '' ? track.thumbnailUrl : null;
  const duration = formatDuration(track.durationSec);

  return (
    <div
      className={`group flex cursor-pointer items-center gap-2 rounded-lg px-2 py-1.5 ${isCurrent ? 'bg-indigo-500/15' : 'hover:bg-white/5'}`}
      style={ROW_STYLE}
      onClick={() => {
        if (!editing) props.onPlay(props.index);
      }}
      onContextMenu={(event) => {
        event.preventDefault();
        props.onContextMenu(event, track);
      }}
      data-track-row={track.id}
      data-current={isCurrent ? 'true' : undefined}
    >
      <span className="flex w-5 shrink-0 justify-center text-[11px] text-white/40">
        {isCurrent ? (
          <AudioWaveform className="h-3.5 w-3.5" style={{ color: accent }} aria-hidden data-playing-mark="" />
        ) : (
          <>
            <span className="group-hover:hidden" data-track-number="">
              {props.number}
            </span>
            <Play className="hidden h-3 w-3 group-hover:block" style={{ color: accent }} aria-hidden />
          </>
        )}
      </span>
      {!editing && thumbnail ? <img src={thumbnail} alt="" className="h-7 w-7 shrink-0 rounded object-cover" /> : null}
      <div className="min-w-0 flex-1">
        {editing ? (
          <input
            ref={inputRef}
            value={props.renameValue ?? ''}
            onChange={(event) => props.onRenameValue(event.target.value)}
            onClick={(event) => event.stopPropagation()}
            onKeyDown={(event) => {
              if (event.key === 'Enter') {
                event.preventDefault();
                props.onCommitRename();
              } else if (event.key === 'Escape') {
                event.preventDefault();
                cancelled.current = true;
                props.onCancelRename();
              }
            }}
            onBlur={() => {
              if (!cancelled.current) props.onCommitRename();
            }}
            className="w-full rounded bg-white/10 px-1.5 py-0.5 text-xs text-white outline-none ring-1 ring-indigo-400"
            data-rename-input=""
          />
        ) : (
          <>
            <p className={`truncate text-xs ${isCurrent ? 'text-indigo-300' : 'text-white'}`} data-track-title="">
              {title}
            </p>
            {artist !== '' ? <p className="truncate text-[10px] text-white/40">{artist}</p> : null}
          </>
        )}
      </div>
      {!editing ? (
        <>
          {isLocalTrack(track) ? (
            <span title={isVietnamese ? 'File local' : 'Local file'} className="shrink-0 text-white/40" data-local-mark="">
              <HardDrive className="h-3 w-3" aria-hidden />
            </span>
          ) : null}
          {duration !== '' ? <span className="shrink-0 text-[10px] text-white/40 group-hover:hidden">{duration}</span> : null}
          <button
            type="button"
            aria-label="Remove"
            className="hidden shrink-0 rounded p-0.5 text-white/50 hover:bg-white/10 hover:text-rose-400 group-hover:block"
            onClick={(event) => {
              event.stopPropagation();
              props.onRemove(props.playlistId, track.id);
            }}
            data-remove-track=""
          >
            <X className="h-3 w-3" aria-hidden />
          </button>
        </>
      ) : null}
    </div>
  );
});
