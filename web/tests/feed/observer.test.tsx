// The feed's active-slide observer in jsdom, with an IntersectionObserver the
// test drives: what the browser reports while the program holds the observer
// is dropped, and the slide in view is taken up when the hold ends.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render } from '@testing-library/react';
import { useFeedQueue, type FeedQueue } from '@/player/feed/useFeedQueue';
import { savePlayContext } from '@/player/playContext';
import { FeedSlots } from './feedSlots';
import { listTracks, stubScroller } from './scrollerStub';

const HEIGHT = 600;

let observerCallback: IntersectionObserverCallback | null = null;
let feed: FeedQueue;
let restoreScroller: () => void;

function Harness() {
  feed = useFeedQueue();
  return <FeedSlots feed={feed} />;
}

/** The browser's report that the slot at `index` fills the view. */
function report(index: number) {
  const target = feed.slideElements.current[index] as HTMLElement;
  const entry = { target, isIntersecting: true, intersectionRatio: 1 } as unknown as IntersectionObserverEntry;
  act(() => observerCallback?.([entry], {} as IntersectionObserver));
}

/** Moves the scroller as a user's scroll would. */
function scrollTo(index: number) {
  (feed.scrollerRef.current as HTMLDivElement).scrollTop = index * HEIGHT;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubGlobal(
    'IntersectionObserver',
    class {
      constructor(callback: IntersectionObserverCallback) {
        observerCallback = callback;
      }
      observe() {}
      disconnect() {}
    },
  );
  // The scroller has a height, and keeps the position it is given.
  restoreScroller = stubScroller(HEIGHT);
  savePlayContext({ type: 'playlist', id: 'custom', name: 'List', tracks: listTracks(8) });
  render(<Harness />);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  restoreScroller();
  localStorage.clear();
});

describe('active-slide observer', () => {
  it('a user scroll reported after the settle time makes the slide active', () => {
    scrollTo(3);
    report(3);
    act(() => vi.advanceTimersByTime(100));
    expect(feed.activeIndex).toBe(3);
  });

  it('a scroll made while a jump holds the observer is taken up when the hold ends', () => {
    act(() => feed.jumpToSlide(2));
    scrollTo(5);
    report(5); // dropped: the observer is held
    act(() => vi.advanceTimersByTime(100));
    expect(feed.activeIndex).toBe(2);
    act(() => vi.advanceTimersByTime(300));
    expect(feed.activeIndex).toBe(5);
  });

  it("the end of a track the user scrolled away from is dropped; the active slide's end moves on", () => {
    scrollTo(3);
    report(3);
    act(() => vi.advanceTimersByTime(100));
    act(() => feed.advance(0)); // slide 0's track ends after the scroll took over
    expect(feed.activeIndex).toBe(3);
    expect(feed.scrollerRef.current?.scrollTop).toBe(3 * HEIGHT);
    act(() => feed.advance(3));
    expect(feed.activeIndex).toBe(4);
    expect(feed.scrollerRef.current?.scrollTop).toBe(4 * HEIGHT);
  });

  it('the end of a hold changes nothing when the feed rests where the program put it', () => {
    act(() => feed.advance());
    act(() => vi.advanceTimersByTime(400));
    expect(feed.activeIndex).toBe(1);
  });
});
