// Controls shared by the YouTube and Facebook layers: expand in card mode;
// shrink, previous/next and the information bar with like and save when
// expanded.
'use client';

import type { RefObject } from 'react';
import { Bookmark, BookmarkCheck, ChevronDown, ChevronUp, Heart, Maximize2, Minimize2 } from 'lucide-react';
import type { Track } from '../track';
import { scrollFeedPage } from './scroll';
import type { DesktopEmbeds } from './useDesktopEmbeds';

export const INFO_GRADIENT = 'linear-gradient(to top, rgba(0,0,0,0.88) 0%, rgba(0,0,0,0.5) 55%, transparent 100%)';

const roundButton = 'flex items-center justify-center rounded-full bg-black/55 text-white backdrop-blur-sm';

export interface LikeSaveProps {
  isLiked: boolean;
  isSaved: boolean;
  onLike: () => void;
  onSave: () => void;
}

export function LikeSaveButtons({ isLiked, isSaved, onLike, onSave, className }: LikeSaveProps & { className: string }) {
  return (
    <div className={className} style={{ pointerEvents: 'auto' }}>
      <button type="button" aria-label="Like" aria-pressed={isLiked} onClick={onLike} className={roundButton} style={{ width: 40, height: 40 }}>
        <Heart style={{ width: 20, height: 20 }} fill={isLiked ? '#ef4444' : 'none'} color={isLiked ? '#ef4444' : 'currentColor'} />
      </button>
      <button type="button" aria-label="Save" aria-pressed={isSaved} onClick={onSave} className={roundButton} style={{ width: 40, height: 40 }}>
        {isSaved ? (
          <BookmarkCheck style={{ width: 20, height: 20 }} color="#facc15" />
        ) : (
          <Bookmark style={{ width: 20, height: 20 }} />
        )}
      </button>
    </div>
  );
}

export interface VideoLayerControlsProps extends LikeSaveProps {
  expanded: boolean;
  setExpanded: (expanded: boolean) => void;
  track: Track;
  isFirstSlide: boolean;
  scrollerRef: RefObject<HTMLElement | null>;
}

export function VideoLayerControls(props: VideoLayerControlsProps) {
  const { expanded, setExpanded, track, isFirstSlide, scrollerRef } = props;
  if (!expanded) {
    return (
      <button
        type="button"
        aria-label="Expand video"
        onClick={() => setExpanded(true)}
        className={`absolute ${roundButton}`}
        style={{ top: 12, right: 12, width: 36, height: 36, zIndex: 30 }}
        data-video-expand=""
      >
        <Maximize2 style={{ width: 18, height: 18 }} />
      </button>
    );
  }
  return (
    <>
      <button
        type="button"
        aria-label="Shrink video"
        onClick={() => setExpanded(false)}
        className={`absolute ${roundButton}`}
        style={{ top: 16, left: 16, width: 36, height: 36, zIndex: 30 }}
        data-video-shrink=""
      >
        <Minimize2 style={{ width: 18, height: 18 }} />
      </button>
      <div className="absolute flex -translate-y-1/2 flex-col" style={{ right: 12, top: '50%', gap: 8, zIndex: 30 }}>
        <button
          type="button"
          aria-label="Previous track"
          disabled={isFirstSlide}
          onClick={() => scrollFeedPage(scrollerRef, -1)}
          className={roundButton}
          style={{ width: 40, height: 40, opacity: isFirstSlide ? 0.3 : 1 }}
        >
          <ChevronUp style={{ width: 22, height: 22 }} />
        </button>
        <button
          type="button"
          aria-label="Next track"
          onClick={() => scrollFeedPage(scrollerRef, 1)}
          className={roundButton}
          style={{ width: 40, height: 40 }}
        >
          <ChevronDown style={{ width: 22, height: 22 }} />
        </button>
      </div>
      <div
        className="absolute inset-x-0 bottom-0 flex items-end gap-4 text-white"
        style={{ background: INFO_GRADIENT, padding: '56px 24px 24px', pointerEvents: 'none', zIndex: 25 }}
        data-video-info=""
      >
        <div className="min-w-0 flex-1">
          <div className="truncate font-bold" style={{ fontSize: 20 }}>
            {track.title}
          </div>
          <div className="truncate text-white/75">{track.artist}</div>
        </div>
        <LikeSaveButtons {...props} className="flex shrink-0 gap-3" />
      </div>
    </>
  );
}

/** What the desktop feed gives each of its embed layers. */
export interface OverlayProps extends LikeSaveProps {
  embeds: DesktopEmbeds;
  activeSlide: Track | undefined;
  activeIndex: number;
  scrollerRef: RefObject<HTMLElement | null>;
}

/** A layer's controls, there while the active slide is of the layer's kind (`shown`). */
export function OverlayControls({ shown, embeds, activeSlide, activeIndex, scrollerRef, ...likeSave }: OverlayProps & { shown: boolean }) {
  if (!shown || !activeSlide) return null;
  return (
    <VideoLayerControls
      {...likeSave}
      expanded={embeds.state.expandedVideo}
      setExpanded={embeds.setExpandedVideo}
      track={activeSlide}
      isFirstSlide={activeIndex === 0}
      scrollerRef={scrollerRef}
    />
  );
}
