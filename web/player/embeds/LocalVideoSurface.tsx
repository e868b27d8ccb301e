// The engine's video element as a fixed layer over the feed, with its
// information layer (title, seek strip, like and save) while it shows.
'use client';

import type { MouseEvent, RefObject } from 'react';
import type { Track } from '../track';
import { EXPANDED_LAYER_Z, type Rect } from './placement';
import { scrollFeedBy, scrollFeedPage } from './scroll';
import { INFO_GRADIENT, LikeSaveButtons, type LikeSaveProps } from './VideoLayerControls';

export interface LocalVideoSurfaceProps extends LikeSaveProps {
  /** The playback engine's `videoRef`. */
  videoRef: RefObject<HTMLVideoElement | null>;
  scrollerRect: Rect | null;
  scrollerRef: RefObject<HTMLElement | null>;
  localVideoMode: boolean;
  activeSlide: Track | undefined;
  setIsPlaying: (playing: boolean) => void;
  currentTime: number;
  duration: number;
  onSeek: (seconds: number) => void;
}

/** Where the seek strip's fill ends, in percent. */
export function seekPercent(currentTime: number, duration: number): number {
  if (!(duration > 0) || !Number.isFinite(currentTime)) return 0;
  return Math.min(100, Math.max(0, (currentTime / duration) * 100));
}

export function LocalVideoSurface(props: LocalVideoSurfaceProps) {
  const { videoRef, scrollerRect, scrollerRef, localVideoMode, activeSlide, setIsPlaying, currentTime, duration, onSeek } = props;
  const visible = localVideoMode && activeSlide?.isVideo === true && scrollerRect !== null;

  const onVideoClick = () => {
    const video = videoRef.current;
    if (!video) return;
    if (video.paused) {
      void video.play()?.catch(() => undefined);
      setIsPlaying(true);
    } else {
      video.pause();
      setIsPlaying(false);
    }
  };

  const onSeekStrip = (event: MouseEvent<HTMLDivElement>) => {
    if (!(duration > 0)) return;
    const box = event.currentTarget.getBoundingClientRect();
    if (box.width <= 0) return;
    onSeek(((event.clientX - box.left) / box.width) * duration);
  };

  const percent = seekPercent(currentTime, duration);
  return (
    <>
      <video
        ref={videoRef}
        playsInline
        onClick={onVideoClick}
        onWheel={(event) => scrollFeedPage(scrollerRef, event.deltaY > 0 ? 1 : -1)}
        data-local-video=""
        data-visible={visible ? 'true' : 'false'}
        style={{
          position: 'fixed',
          ...(scrollerRect
            ? { left: scrollerRect.left, top: scrollerRect.top, width: scrollerRect.width, height: scrollerRect.height }
            : { left: 0, top: 0, width: 0, height: 0, visibility: 'hidden' as const }),
          objectFit: 'contain',
          background: '#000',
          zIndex: EXPANDED_LAYER_Z,
          opacity: visible ? 1 : 0,
          pointerEvents: visible ? 'auto' : 'none',
          transition: 'opacity 300ms ease',
        }}
      />
      {visible && activeSlide ? (
        <div
          className="flex items-end gap-4 text-white"
          style={{
            position: 'fixed',
            left: scrollerRect.left,
            width: scrollerRect.width,
            top: scrollerRect.top + scrollerRect.height,
            transform: 'translateY(-100%)',
            zIndex: EXPANDED_LAYER_Z + 1,
            background: INFO_GRADIENT,
            padding: '48px 20px 20px',
            pointerEvents: 'none',
          }}
          onWheel={(event) => scrollFeedBy(scrollerRef, event.deltaY)}
          data-local-video-info=""
        >
          <div className="min-w-0 flex-1">
            {activeSlide.title ? (
              <div className="truncate font-bold" style={{ fontSize: 18 }}>
                {activeSlide.title}
              </div>
            ) : null}
            {activeSlide.artist ? <div className="truncate text-white/75">{activeSlide.artist}</div> : null}
            <div
              className="relative mt-3 flex cursor-pointer items-center"
              style={{ height: 18, pointerEvents: 'auto' }}
              onClick={onSeekStrip}
              data-local-video-seek=""
            >
              <div className="w-full rounded-full" style={{ height: 3, background: 'rgba(255,255,255,0.3)' }}>
                <div className="h-full rounded-full bg-white" style={{ width: `${percent}%` }} />
              </div>
              <div
                className="absolute rounded-full bg-white"
                style={{ width: 12, height: 12, left: `max(0px, calc(${percent}% - 6px))` }}
              />
            </div>
          </div>
          <LikeSaveButtons {...props} className="flex shrink-0 flex-col gap-3" />
        </div>
      ) : null}
    </>
  );
}
