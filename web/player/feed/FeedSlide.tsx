'use client';

import { memo } from 'react';
import type { BuiltinChannel } from '../channels';
import type { Slide } from '../track';
import { ActionColumn } from './ActionColumn';
import { TrackCard } from './TrackCard';
import { UpNextList } from './UpNextList';

export interface FeedSlideProps {
  slide: Slide;
  channelMeta: BuiltinChannel;
  isActive: boolean;
  isDark: boolean;
  isVietnamese: boolean;
  isLiked: boolean;
  isSaved: boolean;
  isPlaying: boolean;
  onTogglePlay: () => void;
  volume: number;
  onVolumeChange: (value: number) => void;
  currentTime: number;
  duration: number;
  downloadProgress: number | undefined;
  onLike: () => void;
  onSave: () => void;
  onShare: () => void;
  onMenuOpen: () => void;
  likesCount: number;
  savesCount: number;
  slides: readonly Slide[];
  activeIndex: number;
  onJumpToSlide: (index: number) => void;
  onSeek: (seconds: number) => void;
  nearbyTracks: readonly Slide[];
  coverThemeIdx: number | null | undefined;
  audioEl: HTMLAudioElement | null;
  onYouTubeEnded: (() => void) | undefined;
}

/** One slide: the up-next list, the card and the action column in a row. */
export const FeedSlide = memo(function FeedSlide(props: FeedSlideProps) {
  const { slide } = props;
  return (
    <div className="flex h-full w-full items-center justify-center md:gap-[25px] md:px-4">
      <UpNextList
        slides={props.slides}
        activeIndex={props.activeIndex}
        onJumpToSlide={props.onJumpToSlide}
        isDark={props.isDark}
        isVietnamese={props.isVietnamese}
        fallbackAccent={props.channelMeta.accent}
      />
      {/* At most the viewport less 48 px and 780 px, and never taller than
          the slide itself (the title area already takes 72 px of the window). */}
      <div
        data-music-card=""
        className="relative h-full w-full overflow-hidden md:aspect-[9/16] md:h-[min(calc(100vh-48px),780px,calc(100%-24px))] md:w-[390px] md:shrink-0 md:rounded-[28px] md:shadow-[0_24px_80px_rgba(0,0,0,0.28)]"
      >
        <TrackCard
          track={slide}
          channelMeta={props.channelMeta}
          isActive={props.isActive}
          isLiked={props.isLiked}
          isSaved={props.isSaved}
          isPlaying={props.isPlaying}
          onTogglePlay={props.onTogglePlay}
          volume={props.volume}
          onVolumeChange={props.onVolumeChange}
          currentTime={props.currentTime}
          duration={props.duration}
          downloadProgress={props.downloadProgress}
          onLike={props.onLike}
          onSave={props.onSave}
          onMenuOpen={props.onMenuOpen}
          onSeek={props.onSeek}
          nearbyTracks={props.nearbyTracks}
          coverThemeIdx={props.coverThemeIdx}
          audioEl={props.audioEl}
          onYouTubeEnded={props.onYouTubeEnded}
        />
      </div>
      <ActionColumn
        trackId={slide.id}
        likesCount={props.likesCount}
        savesCount={props.savesCount}
        isLiked={props.isLiked}
        isSaved={props.isSaved}
        onLike={props.onLike}
        onSave={props.onSave}
        onShare={props.onShare}
        isDark={props.isDark}
      />
    </div>
  );
});
