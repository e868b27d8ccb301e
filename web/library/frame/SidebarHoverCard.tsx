'use client';
import type { HoverCardData } from '../types';
import { hoverCardPosition } from './geometry';

interface SidebarHoverCardProps {
  card: HoverCardData;
  leftOffset?: number;
  width: number;
  isVietnamese: boolean;
}

/** The card beside the panel that describes the hovered row; it ignores the pointer. */
export function SidebarHoverCard({ card, leftOffset, width, isVietnamese }: SidebarHoverCardProps) {
  const { left, top } = hoverCardPosition(leftOffset, width, card.y);
  return (
    <div
      className="pointer-events-none fixed z-[500] max-w-[240px] rounded-xl px-3 py-2 shadow-2xl"
      style={{ left, top, background: '#0e1832', border: '1px solid rgba(255,255,255,0.12)' }}
      data-hover-card=""
    >
      {card.accent ? <span className="mb-1 block h-2 w-2 rounded-full" style={{ background: card.accent }} data-hover-accent="" /> : null}
      <p className="truncate text-sm font-semibold text-white">{card.name}</p>
      {card.subtitle ? <p className="truncate text-xs text-white/60">{card.subtitle}</p> : null}
      {card.description ? <p className="mt-1 line-clamp-3 text-xs text-white/50">{card.description}</p> : null}
      {card.trackCount !== undefined ? (
        <p className="mt-1 text-[11px] text-white/40" data-hover-count="">
          {`${card.trackCount} ${isVietnamese ? 'bài hát' : 'tracks'}`}
        </p>
      ) : null}
    </div>
  );
}
