'use client';
// The rows of the Channel tab: built-in and user channels, community
// channels, and their like button.
import { AudioWaveform, ChevronDown, ChevronRight, Flag, Heart, Radio, Trash2 } from 'lucide-react';
import type { KeyboardEvent, MouseEvent, ReactNode } from 'react';
import type { ChannelStats } from '@/services/community';
import type { HoverCardData } from '../types';
import { playCountText } from './rules';

const stop = (event: MouseEvent) => event.stopPropagation();

interface LikeButtonProps {
  state: ChannelStats;
  disabled: boolean;
  likeTitle: string;
  isVietnamese: boolean;
  onClick: () => void;
}

export function LikeButton({ state, disabled, likeTitle, isVietnamese, onClick }: LikeButtonProps) {
  return (
    <button
      type="button"
      disabled={disabled}
      title={state.hasLiked ? (isVietnamese ? 'Bỏ thích' : 'Unlike') : likeTitle}
      className={`flex shrink-0 items-center gap-0.5 rounded-full px-1.5 py-0.5 text-[10px] disabled:opacity-40 ${
        state.hasLiked ? 'bg-rose-500/15 text-rose-400' : 'text-white/50 hover:bg-white/10'
      }`}
      onClick={(event) => {
        event.stopPropagation();
        onClick();
      }}
      data-like=""
      data-liked={state.hasLiked ? 'true' : 'false'}
    >
      <Heart className="h-3 w-3" fill={state.hasLiked ? 'currentColor' : 'none'} aria-hidden />
      {state.totalLikes > 0 ? <span data-like-count="">{state.totalLikes}</span> : null}
    </button>
  );
}

interface RowFrameProps {
  channelKey: string;
  kind: 'builtin' | 'user' | 'community';
  accent: string;
  selected: boolean;
  expanded: boolean;
  /** Built-in and user rows shade the selected row with a shadow too. */
  shadow: boolean;
  icon: ReactNode;
  name: string;
  subtitle: ReactNode;
  actions: ReactNode;
  /** The play total, shown when the row is not selected. */
  total?: number;
  isVietnamese: boolean;
  hover: Omit<HoverCardData, 'y'>;
  onSelect: (key: string) => void;
  onToggle: (key: string) => void;
  onHover: (card: HoverCardData) => void;
  onLeave: () => void;
  children?: ReactNode;
}

/** What every channel row shares: the head acting as a button, the badge, the dot or the total, the chevron. */
export function ChannelRowFrame(props: RowFrameProps) {
  const { channelKey, accent, selected, expanded } = props;
  const choose = () => {
    props.onSelect(channelKey);
    props.onToggle(channelKey);
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      choose();
    }
  };
  return (
    <div data-channel-row={channelKey} data-kind={props.kind} data-selected={selected ? 'true' : 'false'}>
      <div
        role="button"
        tabIndex={0}
        className={`flex cursor-pointer items-center gap-2.5 rounded-xl px-2.5 py-2 ${selected ? `bg-white/10 ${props.shadow ? 'shadow-lg' : ''}` : 'hover:bg-white/5'}`}
        onClick={choose}
        onKeyDown={onKeyDown}
        onMouseEnter={(event) => {
          const box = event.currentTarget.getBoundingClientRect();
          props.onHover({ ...props.hover, y: box.top + box.height / 2 });
        }}
        onMouseLeave={props.onLeave}
        data-channel-head=""
      >
        <span
          className="flex h-8 w-8 shrink-0 items-center justify-center rounded-full"
          style={{ background: `${accent}20`, border: `1.5px solid ${accent}40`, color: accent }}
          data-channel-badge=""
        >
          {props.icon}
        </span>
        <span className="min-w-0 flex-1">
          <span className="block truncate text-sm font-medium text-white" data-channel-name="">
            {props.name}
          </span>
          <span className="block truncate text-[10px] text-white/40" data-channel-subtitle="">
            {props.subtitle}
          </span>
        </span>
        <span className="flex shrink-0 items-center gap-1" onClick={stop}>
          {props.actions}
        </span>
        {selected ? (
          <span className="h-2 w-2 shrink-0 rounded-full" style={{ background: accent, boxShadow: `0 0 0 4px ${accent}16` }} data-selected-dot="" />
        ) : props.total !== undefined && props.total > 0 ? (
          <span className="shrink-0 text-[10px] text-white/50" title={props.isVietnamese ? 'Tổng lượt nghe' : 'Total plays'} data-channel-total="">
            {`${playCountText(props.total)}▶`}
          </span>
        ) : null}
        {expanded ? <ChevronDown className="h-4 w-4 shrink-0 text-white/40" aria-hidden /> : <ChevronRight className="h-4 w-4 shrink-0 text-white/40" aria-hidden />}
      </div>
      {expanded ? (
        <div className="ml-5 mt-1 pl-2" style={{ borderLeft: `2px solid ${accent}50` }} data-channel-body="">
          {props.children}
        </div>
      ) : null}
    </div>
  );
}

export const builtinIcon = <AudioWaveform className="h-4 w-4" aria-hidden />;
export const radioIcon = <Radio className="h-4 w-4" aria-hidden />;

export function DeleteChannelButton({ onDelete }: { onDelete: () => void }) {
  return (
    <button
      type="button"
      aria-label="Delete channel"
      className="rounded-full p-1 text-white/40 hover:bg-rose-500/15 hover:text-rose-400"
      onClick={(event) => {
        event.stopPropagation();
        onDelete();
      }}
      data-delete-channel=""
    >
      <Trash2 className="h-3.5 w-3.5" aria-hidden />
    </button>
  );
}

export function ReportButton({ reported, isVietnamese, onClick }: { reported: boolean; isVietnamese: boolean; onClick: () => void }) {
  return (
    <button
      type="button"
      title={isVietnamese ? 'Báo cáo kênh này' : 'Report this channel'}
      className={`rounded-full p-1 hover:bg-white/10 ${reported ? 'text-orange-400' : 'text-white/40'}`}
      onClick={(event) => {
        event.stopPropagation();
        onClick();
      }}
      data-report=""
      data-reported={reported ? 'true' : 'false'}
    >
      <Flag className="h-3 w-3" aria-hidden />
    </button>
  );
}
