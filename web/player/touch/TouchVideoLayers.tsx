'use client';

// The video layers of the touch-device feed. They lie inside the scroller's
// content over the active slide, so they move with the feed: the YouTube
// embed (made once, reused for every YouTube slide) and the Facebook plugin.
import { Play } from 'lucide-react';
import type { MouseEvent, ReactNode } from 'react';
import { FACEBOOK_ALLOW } from '../embeds/facebook';
import { touchYouTubeEmbedUrl } from './rules';
import type { TouchEmbeds } from './useTouchEmbeds';

const stop = (event: MouseEvent) => event.stopPropagation();

export interface TouchLayerProps {
  embeds: TouchEmbeds;
  activeIndex: number;
}

interface SlideLayerProps {
  kind: 'youtube' | 'facebook';
  visible: boolean;
  /** Where the layer starts and how tall it is, over the active slide. */
  top: string;
  height: string;
  className?: string;
  children: ReactNode;
}

/** A layer over the active slide that fades in and out and keeps its clicks from the feed. */
function SlideLayer({ kind, visible, top, height, className = '', children }: SlideLayerProps) {
  return (
    <div
      className={`absolute left-0 right-0 z-20 ${className}`.trim()}
      style={{ top, height, opacity: visible ? 1 : 0, pointerEvents: visible ? 'auto' : 'none', transition: 'opacity 600ms ease' }}
      onClick={stop}
      {...{ [`data-touch-${kind}-layer`]: visible ? 'shown' : 'hidden' }}
    >
      {children}
    </div>
  );
}

export function TouchYouTubeLayer({ embeds, activeIndex }: TouchLayerProps) {
  if (embeds.frameVideoId === null) return null;
  const visible = embeds.youtubeVisible;
  return (
    <SlideLayer kind="youtube" visible={visible} top={`calc(${activeIndex} * 100%)`} height="calc(100% - 140px)">
      <iframe
        ref={embeds.frameRef}
        src={touchYouTubeEmbedUrl(embeds.frameVideoId)}
        title="YouTube"
        className="h-full w-full border-0"
        allow="autoplay; encrypted-media; gyroscope; picture-in-picture"
        allowFullScreen
        referrerPolicy="strict-origin-when-cross-origin"
        onLoad={embeds.onFrameLoad}
      />
      {visible && embeds.overlayShown ? (
        <button
          type="button"
          onClick={embeds.tapToPlay}
          className="absolute inset-0 flex items-center justify-center"
          style={{ background: 'rgba(0,0,0,0.25)' }}
          aria-label="Play"
          data-touch-youtube-tap=""
        >
          <span className="flex h-16 w-16 items-center justify-center rounded-full bg-white/90 text-black shadow-xl">
            <Play className="ml-1 h-8 w-8" fill="currentColor" />
          </span>
        </button>
      ) : null}
    </SlideLayer>
  );
}

export function TouchFacebookLayer({ embeds, activeIndex }: TouchLayerProps) {
  if (embeds.facebookAddress === null) return null;
  const visible = embeds.facebookVisible;
  return (
    <SlideLayer
      kind="facebook"
      visible={visible}
      top={`calc(${activeIndex} * 100% + 100px)`}
      height="calc(100% - 240px)"
      className="bg-black"
    >
      <iframe
        key={embeds.facebookAddress}
        src={embeds.facebookAddress}
        title="Facebook"
        className="h-full w-full border-0"
        allow={FACEBOOK_ALLOW}
        allowFullScreen
        scrolling="no"
      />
    </SlideLayer>
  );
}
