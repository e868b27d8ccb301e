'use client';

// What the desktop and the touch screens draw alike around their slides:
// the loading view, the slots of the feed (far slides as light placeholders)
// and the save sheet of the slide actions.
import type { ReactNode } from 'react';
import { slideKey } from '@/player/feed/queue';
import { SaveToPlaylistSheet } from '@/player/feed/SaveToPlaylistSheet';
import type { useSlideActions } from '@/player/feed/useSlideActions';
import type { Slide } from '@/player/track';

// Slides farther than this from the active one are drawn as light
// placeholders of the same size: a feed grown to hundreds of slides does not
// keep hundreds of cards with their covers and animations.
const NEAR_SLIDES = 3;

export function FeedLoading({ isVietnamese }: { isVietnamese: boolean }) {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-4 text-gray-400" data-feed-loading="">
      <div className="h-14 w-14 animate-spin rounded-full border-4 border-white/10 border-t-indigo-500" />
      <p className="text-sm">{isVietnamese ? 'Đang tải nhạc…' : 'Loading music…'}</p>
    </div>
  );
}

interface FeedSlotsProps {
  slides: readonly Slide[];
  activeIndex: number;
  slotRef: (index: number) => (element: HTMLDivElement | null) => void;
  /** The slide's own view; called for the slides near the active one only. */
  renderSlide: (slide: Slide, index: number, active: boolean) => ReactNode;
}

/** One full-height snapping slot per slide. */
export function FeedSlots({ slides, activeIndex, slotRef, renderSlide }: FeedSlotsProps) {
  return slides.map((slide, index) => {
    const active = index === activeIndex;
    return (
      <div
        key={slideKey(slide, index)}
        ref={slotRef(index)}
        className="h-full w-full shrink-0 snap-start"
        data-slide-index={index}
        data-active={active ? 'true' : undefined}
      >
        {Math.abs(index - activeIndex) > NEAR_SLIDES ? (
          <div className="h-full w-full" data-slide-placeholder={slide.id} />
        ) : (
          renderSlide(slide, index, active)
        )}
      </div>
    );
  });
}

interface SlideSaveSheetProps {
  actions: ReturnType<typeof useSlideActions>;
  isDark: boolean;
  isVietnamese: boolean;
}

/** The sheet that saves a slide's track to a playlist, while one is asked for. */
export function SlideSaveSheet({ actions, isDark, isVietnamese }: SlideSaveSheetProps) {
  if (actions.saveSheetTrackId === null) return null;
  return (
    <SaveToPlaylistSheet
      playlists={actions.playlists}
      playlistsLoading={actions.playlistsLoading}
      playlistError={actions.playlistError}
      loadError={actions.playlistLoadError}
      onRetry={() => void actions.refreshPlaylists()}
      isDark={isDark}
      isVietnamese={isVietnamese}
      onPick={(playlistId) => void actions.saveTrackToPlaylist(playlistId)}
      onClose={actions.closeSaveSheet}
    />
  );
}
