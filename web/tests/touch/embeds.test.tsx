import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Slide } from '@/player/track';
import { useTouchEmbeds } from '@/player/touch/useTouchEmbeds';
import { FakeMessages, FB } from '../embeds/fakes';

const YT = 'https://www.youtube.com';

const slide = (id: string, fields: Partial<Slide>): Slide => ({ id, title: id, artist: '', audioUrl: `https://cdn.example/${id}.mp3`, durationSec: 0, source: 's', channelSlug: 'playlist', ...fields });
const yt = (id: string, durationSec: number) => slide(id, { audioUrl: `yt:${id}`, youtubeId: id, durationSec });
const fb = (id: string, durationSec: number) => slide(id, { audioUrl: `fb:${id}`, facebookId: id, durationSec });

function mount(slides: Slide[], activeIndex = 0) {
  const messages = new FakeMessages();
  const moves: number[] = [];
  const posted: string[] = [];
  const scroller = document.createElement('div');
  const scrollerRef = { current: scroller };
  const hook = renderHook(
    ({ index, generation }) =>
      useTouchEmbeds({ slides, activeIndex: index, generation, moveTo: (i) => moves.push(i), resetTimes: () => undefined, scrollerRef, messages }),
    { initialProps: { index: activeIndex, generation: 0 } },
  );
  // The embed's window, as the layer would attach it.
  const frame = { contentWindow: { postMessage: (text: string) => posted.push(JSON.parse(text).func ?? JSON.parse(text).event) } };
  (hook.result.current.frameRef as { current: unknown }).current = frame;
  return { hook, messages, moves, posted, scroller };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const shown = (t: ReturnType<typeof mount>) => t.hook.result.current.youtubeVisible || t.hook.result.current.facebookVisible;

/** Whether the layer fades exactly at `ms` and the feed moves on 600 ms later. */
function endsAt(t: ReturnType<typeof mount>, ms: number): boolean {
  act(() => vi.advanceTimersByTime(ms - 1));
  const before = shown(t);
  act(() => vi.advanceTimersByTime(1));
  const faded = !shown(t);
  act(() => vi.advanceTimersByTime(599));
  const early = t.moves.length;
  act(() => vi.advanceTimersByTime(1));
  return before && faded && early === 0 && t.moves.length === 1;
}

describe('touch YouTube watchdog', () => {
  it('ends a video of 8 s after 600 s', () => {
    const t = mount([yt('v8', 8), slide('next', {})]);
    expect(endsAt(t, 600_000)).toBe(true);
    expect(t.moves).toEqual([1]);
  });

  it('ends a video of 200 s after 205 s even when the embed reports 300 s', () => {
    const t = mount([yt('v200', 200), slide('next', {})]);
    act(() => t.messages.post(YT, JSON.stringify({ event: 'infoDelivery', info: { duration: 300, currentTime: 10 } })));
    expect(endsAt(t, 205_000)).toBe(true);
  });

  it('ends once per activation; errors are not read and other origins are not believed', () => {
    const t = mount([yt('v', 100), slide('next', {})]);
    act(() => {
      t.messages.post(YT, JSON.stringify({ event: 'onError', info: 150 }));
      t.messages.post('https://www.youtube-nocookie.com', JSON.stringify({ event: 'onStateChange', info: 0 }));
      vi.advanceTimersByTime(1000);
    });
    expect(t.hook.result.current.youtubeVisible).toBe(true);
    act(() => {
      t.messages.post(YT, JSON.stringify({ event: 'onStateChange', info: '0' }));
      t.messages.post(YT, { event: 'infoDelivery', info: { playerState: 0 } });
    });
    expect(t.hook.result.current.youtubeVisible).toBe(false);
    act(() => vi.advanceTimersByTime(200_000));
    expect(t.moves).toEqual([1]);
  });

  it('kicks after 1,800 ms, polls every second, stops on leaving for audio; the last slide ends with nothing', () => {
    const t = mount([yt('v', 100)]);
    act(() => vi.advanceTimersByTime(1_799));
    expect(t.posted).not.toContain('playVideo');
    expect(t.hook.result.current.overlayShown).toBe(true);
    act(() => vi.advanceTimersByTime(1));
    expect(t.posted).toContain('playVideo');
    expect(t.hook.result.current.overlayShown).toBe(false);
    act(() => vi.advanceTimersByTime(1_000));
    expect(t.posted.slice(-2)).toEqual(['listening', 'getVideoData']);
    act(() => t.messages.post(YT, JSON.stringify({ event: 'onStateChange', info: 0 })));
    act(() => vi.advanceTimersByTime(5_000));
    expect(t.moves).toEqual([]);
  });

  it('posts stopVideo when the next active slide has no YouTube video, and no playVideo after', () => {
    const t = mount([yt('v', 100), slide('a', {}), slide('b', {})]);
    t.hook.rerender({ index: 1, generation: 0 });
    expect(t.posted.at(-1)).toBe('stopVideo');
    const count = t.posted.length;
    t.hook.rerender({ index: 2, generation: 0 });
    act(() => vi.advanceTimersByTime(10_000));
    t.scroller.dispatchEvent(new Event('touchend'));
    expect(t.posted.slice(count)).not.toContain('playVideo');
  });
});

describe('touch Facebook layer', () => {
  it.each([
    [30, 35_000],
    [0, 180_000],
  ])('a video of %i s ends by the watchdog after %i ms', (duration, ms) => {
    const t = mount([fb('f', duration), slide('next', {})]);
    expect(t.hook.result.current.facebookAddress).toContain('muted=1');
    expect(endsAt(t, ms)).toBe(true);
  });

  it.each(['VIDEO_END', 'video:end', 'Finished Playing', 'playback-end', 'Video Ended'])('"%s" ends the video', (text) => {
    const t = mount([fb('f', 100), slide('next', {})]);
    act(() => t.messages.post(FB, text));
    act(() => t.messages.post(FB, text));
    act(() => vi.advanceTimersByTime(600));
    expect(t.moves).toEqual([1]);
  });

  it('"paused" does not end it, nor an end from another origin', () => {
    const t = mount([fb('f', 100), slide('next', {})]);
    act(() => {
      t.messages.post(FB, 'paused');
      t.messages.post('https://evil.example', 'VIDEO_END');
      vi.advanceTimersByTime(60_000);
    });
    expect(t.moves).toEqual([]);
    expect(t.hook.result.current.facebookVisible).toBe(true);
  });
});

describe('a context switch onto the embed that was showing', () => {
  it.each([
    [
      'YouTube',
      yt('v', 100),
      (t: ReturnType<typeof mount>) =>
        t.hook.result.current.youtubeVisible && t.posted.filter((c) => c === 'playVideo' || c === 'stopVideo').at(-1) === 'playVideo',
    ],
    ['Facebook', fb('f', 100), (t: ReturnType<typeof mount>) => t.hook.result.current.facebookAddress !== null],
  ])('%s: the new feed\'s first slide starts its embed again', (_name, first, playing) => {
    const t = mount([first, slide('next', {})]);
    act(() => vi.advanceTimersByTime(2_000));
    expect(playing(t)).toBe(true);
    // The switch stops the embeds; the new slides open on the same video.
    act(() => t.hook.result.current.stopEmbeds());
    expect(playing(t)).toBe(false);
    t.hook.rerender({ index: 0, generation: 1 });
    act(() => vi.advanceTimersByTime(2_000));
    expect(playing(t)).toBe(true);
  });
});
