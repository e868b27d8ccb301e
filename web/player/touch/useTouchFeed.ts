// The touch-device feed as a hook: the shared feed (`useFeed`) waiting for
// the user's first tap, with the touch player's loader and list slides, hold
// tokens, and `scrollToSlide`. The player reads the active slide from scroll
// events while `programmatic` (the hold) is not set.
'use client';

import { useCallback, useRef } from 'react';
import type { Track } from '../track';
import { useFeed } from '../feed/useFeed';
import { ADVANCE_SCROLL_MS, loadTouchChannelTracks, touchListSlides } from './rules';

export interface TouchFeedOptions {
  /** Loads a channel's tracks (the touch player's loader unless given). */
  loadTracks?: (key: string) => Promise<Track[]>;
}

export function useTouchFeed(options: TouchFeedOptions = {}) {
  // Told when a hold ends: a user's scroll made during the hold was not
  // counted, and no later scroll event will report it.
  const holdEnded = useRef<() => void>(() => {});
  const feed = useFeed({
    loadTracks: options.loadTracks ?? loadTouchChannelTracks,
    listSlides: touchListSlides,
    playsAtOnce: false,
    holdAfterTopMs: 0,
    holdTokens: true,
    onHoldEnd: () => holdEnded.current(),
  });
  const { scrollerRef, holdFor } = feed;

  /** Scrolls to a slide at once, with the hold set for 300 ms. */
  const scrollToSlide = useCallback(
    (index: number) => {
      holdFor(ADVANCE_SCROLL_MS);
      const scroller = scrollerRef.current;
      if (scroller) scroller.scrollTo({ top: index * scroller.clientHeight, behavior: 'instant' });
    },
    [holdFor, scrollerRef],
  );

  return { ...feed, holdEnded, scrollToSlide };
}

export type TouchFeed = ReturnType<typeof useTouchFeed>;
