// Moving the feed from the video layers, which lie outside the scroller.
import type { RefObject } from 'react';

type ScrollerRef = RefObject<HTMLElement | null>;

/** Scrolls the feed by a wheel's vertical delta; the feed's snapping settles on a slide. */
export function scrollFeedBy(scrollerRef: ScrollerRef, deltaY: number): void {
  scrollerRef.current?.scrollBy({ top: deltaY, behavior: 'smooth' });
}

/** Scrolls the feed one visible height down (1) or up (−1). */
export function scrollFeedPage(scrollerRef: ScrollerRef, direction: 1 | -1): void {
  const scroller = scrollerRef.current;
  if (scroller) scroller.scrollBy({ top: direction * scroller.clientHeight, behavior: 'smooth' });
}
