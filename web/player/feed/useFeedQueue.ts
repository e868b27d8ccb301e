// The desktop feed's queue as a hook: the shared feed (`useFeed`) playing at
// once, `advance`, `jumpToSlide`, and the active-slide observer over the
// slide elements. `DesktopPlayer` draws what it gives back.
'use client';

import { useCallback, useEffect } from 'react';
import { loadChannelTracks } from '../catalog';
import { ADVANCE_SCROLL_MS, endMovesOn, listSlides, nextSlideIndex } from './queue';
import { useFeed } from './useFeed';

const OBSERVER_THRESHOLD = 0.55;
const SETTLE_MS = 80;
/** After the program has scrolled a new feed to its top, the observer waits this long still. */
const HOLD_AFTER_TOP_MS = 200;

export interface FeedQueueOptions {
  /** True while the feed must not grow (a chain of failed tracks is going round). */
  growthHeld?: () => boolean;
}

export function useFeedQueue(options: FeedQueueOptions = {}) {
  const feed = useFeed({
    loadTracks: loadChannelTracks,
    listSlides,
    playsAtOnce: true,
    holdAfterTopMs: HOLD_AFTER_TOP_MS,
    holdTokens: false,
    // The observer chooses again; the slide a scroll brought into view during
    // the hold is taken up now, playing.
    onHoldEnd: () => {
      const shown = feed.slideInView();
      if (shown === null) return;
      feed.setActive(shown);
      feed.setIsPlaying(true);
    },
    growthHeld: options.growthHeld,
  });
  const { slides, scrollerRef, slideElements, slidesRef, activeRef, held, setActive, setIsPlaying, holdFor, beginHold, checkGrowth } =
    feed;

  /**
   * The next slide, playing. A track's end names its slide (`from`); the end
   * of a slide no longer active is dropped (`endMovesOn`).
   */
  const advance = useCallback(
    (from?: number) => {
      if (!endMovesOn(from, activeRef.current)) return;
      setIsPlaying(true);
      const count = slidesRef.current.length;
      if (count === 0) return;
      const next = nextSlideIndex(activeRef.current, count);
      const scroller = scrollerRef.current;
      if (scroller) {
        holdFor(ADVANCE_SCROLL_MS);
        scroller.scrollTo({ top: next * scroller.clientHeight, behavior: 'instant' });
      }
      setActive(next);
    },
    [activeRef, holdFor, scrollerRef, setActive, setIsPlaying, slidesRef],
  );

  const jumpToSlide = useCallback(
    (index: number) => {
      const scroller = scrollerRef.current;
      if (!scroller) return;
      beginHold();
      setActive(index);
      setIsPlaying(true);
      scroller.scrollTo({ top: index * scroller.clientHeight, behavior: 'instant' });
      holdFor(ADVANCE_SCROLL_MS);
    },
    [beginHold, holdFor, scrollerRef, setActive, setIsPlaying],
  );

  // Active-slide detection: the slide that shows at least 55% of itself for
  // 80 ms becomes active. Rebuilt with every new slide list, so the visible
  // slide is reported again.
  useEffect(() => {
    const scroller = scrollerRef.current;
    if (!scroller || typeof IntersectionObserver === 'undefined') return;
    let settle: ReturnType<typeof setTimeout> | undefined;
    const observer = new IntersectionObserver(
      (entries) => {
        if (held.current) return;
        for (const entry of entries) {
          if (!entry.isIntersecting || entry.intersectionRatio < OBSERVER_THRESHOLD) continue;
          const index = slideElements.current.indexOf(entry.target as HTMLElement);
          if (index < 0) continue;
          if (index !== activeRef.current) {
            clearTimeout(settle);
            settle = setTimeout(() => {
              if (held.current) return;
              setActive(index);
              setIsPlaying(true);
            }, SETTLE_MS);
          } else {
            setIsPlaying(true);
            checkGrowth();
          }
        }
      },
      { root: scroller, threshold: OBSERVER_THRESHOLD },
    );
    for (const element of slideElements.current) if (element) observer.observe(element);
    return () => {
      clearTimeout(settle);
      observer.disconnect();
    };
  }, [slides, activeRef, checkGrowth, held, scrollerRef, setActive, setIsPlaying, slideElements]);

  return { ...feed, advance, jumpToSlide };
}

export type FeedQueue = ReturnType<typeof useFeedQueue>;
