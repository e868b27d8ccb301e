// The hold of both players' feed (`useFeed` under the desktop queue and the
// touch feed) in jsdom with fake timers: how long the program's own scrolls
// keep the feed from reading the user's, whether a list starts playing, and
// that on touch devices only the latest hold's timer ends the hold.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render } from '@testing-library/react';
import { useFeedQueue } from '@/player/feed/useFeedQueue';
import { savePlayContext } from '@/player/playContext';
import { useTouchFeed } from '@/player/touch/useTouchFeed';
import { FeedSlots } from './feedSlots';
import { listTracks, stubScroller } from './scrollerStub';

const HEIGHT = 600;

type AnyFeed = ReturnType<typeof useFeedQueue> | ReturnType<typeof useTouchFeed>;
let feed: AnyFeed;
let restoreScroller: () => void;

function Harness({ useHook }: { useHook: () => AnyFeed }) {
  feed = useHook();
  return <FeedSlots feed={feed} />;
}

const tracks = listTracks(12);

beforeEach(() => {
  vi.useFakeTimers();
  restoreScroller = stubScroller(HEIGHT);
  savePlayContext({ type: 'playlist', id: 'custom', name: 'List', tracks });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  restoreScroller();
  localStorage.clear();
});

const scroller = () => feed.scrollerRef.current as HTMLDivElement;

describe('a track list shown by the player', () => {
  // The desktop plays at once and its observer waits 200 ms more after the
  // scroll to the top; the touch player waits for the user's tap and its
  // hold ends with that scroll.
  it.each([
    { name: 'desktop', useHook: () => useFeedQueue(), playing: true, heldMs: 80 + 200 },
    { name: 'touch', useHook: () => useTouchFeed(), playing: false, heldMs: 80 },
  ])('$name: plays at once = $playing, held for $heldMs ms, then rests on its first slide', ({ useHook, playing, heldMs }) => {
    render(<Harness useHook={useHook} />);
    act(() => feed.setActive(5));
    scroller().scrollTop = 5 * HEIGHT;
    act(() => feed.showList(tracks.slice(2), 'Other'));
    expect(feed.isPlaying).toBe(playing);
    expect(feed.activeIndex).toBe(0);
    expect(feed.slides[0]?.id).toBe('t2');
    act(() => vi.advanceTimersByTime(heldMs - 1));
    expect(feed.held.current).toBe(true);
    act(() => vi.advanceTimersByTime(1));
    expect(feed.held.current).toBe(false);
    expect(scroller().scrollTop).toBe(0);
    expect(feed.activeIndex).toBe(0);
  });
});

describe('touch holds', () => {
  it('only the latest hold ends the hold, and the end is told once', () => {
    render(<Harness useHook={() => useTouchFeed()} />);
    const touch = feed as ReturnType<typeof useTouchFeed>;
    const ended = vi.fn();
    touch.holdEnded.current = ended;
    act(() => touch.scrollToSlide(2));
    act(() => vi.advanceTimersByTime(200));
    act(() => touch.scrollToSlide(4));
    act(() => vi.advanceTimersByTime(150)); // the first hold's 300 ms are over
    expect(touch.held.current).toBe(true);
    expect(ended).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(150)); // the second's are
    expect(touch.held.current).toBe(false);
    expect(ended).toHaveBeenCalledTimes(1);
    expect(scroller().scrollTop).toBe(4 * HEIGHT);
  });
});
