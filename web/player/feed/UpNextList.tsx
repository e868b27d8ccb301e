'use client';

import { useEffect, useRef } from 'react';
import { PLAYLIST_SLUG, type Slide } from '../track';
import { trackTheme } from '../themes';
import { keepInViewScrollTop } from './queue';

export interface UpNextListProps {
  /** The feed's slides beside the active card; empty beside the others. */
  slides: readonly Slide[];
  activeIndex: number;
  onJumpToSlide: (index: number) => void;
  isDark: boolean;
  isVietnamese: boolean;
  fallbackAccent: string;
}

/** The feed's slides as a short list left of the active card. */
export function UpNextList({ slides, activeIndex, onJumpToSlide, isDark, isVietnamese, fallbackAccent }: UpNextListProps) {
  const boxRef = useRef<HTMLDivElement | null>(null);
  const activeRef = useRef<HTMLButtonElement | null>(null);

  // Keep the active button in view as the feed moves.
  useEffect(() => {
    const box = boxRef.current;
    const button = activeRef.current;
    if (!box || !button) return;
    // The box is positioned, so offsets are relative to its content.
    const top = button.offsetTop;
    const target = keepInViewScrollTop(box.scrollTop, box.clientHeight, top, top + button.offsetHeight);
    if (target !== null) box.scrollTop = target;
  }, [activeIndex, slides.length]);

  if (slides.length === 0) return <div className="hidden w-[124px] shrink-0 md:block" />;

  const activeSlug = slides[activeIndex]?.channelSlug ?? 'background-music';
  const heading = activeSlug === PLAYLIST_SLUG ? 'Playlist' : isVietnamese ? 'Kênh' : 'Channel';

  return (
    <div className="hidden w-[124px] shrink-0 self-start pt-[72px] md:block" data-up-next="">
      <div className="mb-2 text-[10px] font-semibold uppercase tracking-widest text-gray-400">{heading}</div>
      <div ref={boxRef} className="relative max-h-[156px] overflow-y-auto pr-1 [scrollbar-width:thin]" data-up-next-box="">
        {slides.map((slide, index) => {
          const active = index === activeIndex;
          const accent = trackTheme(slide, fallbackAccent).accent;
          return (
            <button
              key={`tl-${slide.id}-${index}`}
              ref={active ? activeRef : undefined}
              type="button"
              onClick={() => onJumpToSlide(index)}
              data-up-next-item={index}
              data-active={active ? 'true' : undefined}
              className={`mb-1 block w-full rounded-lg border px-2 py-1.5 text-left ${
                active ? 'text-white' : isDark ? 'border-transparent text-gray-400 hover:bg-white/5' : 'border-transparent text-gray-600 hover:bg-black/5'
              }`}
              style={active ? { background: accent, borderColor: accent } : undefined}
            >
              <span className="block truncate text-[11px] font-medium">{slide.title || `Track ${slide.id.slice(-5)}`}</span>
              {slide.artist ? <span className="block truncate text-[10px] opacity-70">{slide.artist}</span> : null}
            </button>
          );
        })}
      </div>
    </div>
  );
}
