'use client';

import { memo } from 'react';
import type { Slide } from '../track';
import { ActionColumn } from './ActionColumn';
import { TrackCard, type TrackCardProps } from './TrackCard';
import { UpNextList } from './UpNextList';

/** The card's own props, with the slide, plus what the list and the action column need. */
export interface FeedSlideProps extends Omit<TrackCardProps, 'track'> {
  slide: Slide;
  isDark: boolean;
  isVietnamese: boolean;
  onShare: () => void;
  likesCount: number;
  savesCount: number;
  slides: readonly Slide[];
  activeIndex: number;
  onJumpToSlide: (index: number) => void;
}

/** One slide: the up-next list, the card and the action column in a row. */
export const FeedSlide = memo(function FeedSlide(props: FeedSlideProps) {
  const { slide, isDark, isVietnamese, onShare, likesCount, savesCount, slides, activeIndex, onJumpToSlide, ...card } =
    props;
  return (
    <div className="flex h-full w-full items-center justify-center md:gap-[25px] md:px-4">
      <UpNextList
        slides={slides}
        activeIndex={activeIndex}
        onJumpToSlide={onJumpToSlide}
        isDark={isDark}
        isVietnamese={isVietnamese}
        fallbackAccent={props.channelMeta.accent}
      />
      {/* At most the viewport less 48 px and 780 px, and never taller than
          the slide itself (the title area already takes 72 px of the window). */}
      <div
        data-music-card=""
        className="relative h-full w-full overflow-hidden md:aspect-[9/16] md:h-[min(calc(100vh-48px),780px,calc(100%-24px))] md:w-[390px] md:shrink-0 md:rounded-[28px] md:shadow-[0_24px_80px_rgba(0,0,0,0.28)]"
      >
        <TrackCard track={slide} isVietnamese={isVietnamese} {...card} />
      </div>
      <ActionColumn
        trackId={slide.id}
        likesCount={likesCount}
        savesCount={savesCount}
        isLiked={props.isLiked}
        isSaved={props.isSaved}
        onLike={props.onLike}
        onSave={props.onSave}
        onShare={onShare}
        isDark={isDark}
      />
    </div>
  );
});
