import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { useDesktopEmbeds, type DesktopEmbedsOptions } from '@/player/embeds/useDesktopEmbeds';
import type { Track } from '@/player/track';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const fb = (id: string, facebookId: string, durationSec: number): Track => ({
  id,
  artist: 'A',
  audioUrl: `fb:${facebookId}`,
  durationSec,
  source: 'facebook',
  facebookId,
});
const yt = (id: string, youtubeId: string, durationSec: number): Track => ({
  id,
  artist: 'A',
  audioUrl: `yt:${youtubeId}`,
  durationSec,
  source: 'youtube',
  youtubeId,
});

function cardElement(top: number): Element {
  const slide = document.createElement('div');
  const card = document.createElement('div');
  card.setAttribute('data-music-card', '');
  card.getBoundingClientRect = () => ({ left: 10, top, width: 390, height: 700 }) as DOMRect;
  slide.appendChild(card);
  return slide;
}

function setUp(slides: Track[]) {
  const calls: string[] = [];
  const slideElements = slides.map((_, index) => cardElement(100 + index));
  const options: DesktopEmbedsOptions = {
    slides,
    activeIndex: 0,
    advance: () => calls.push('advance'),
    setFadeInNext: (value) => calls.push(`fadeInNext ${value}`),
    scrollerRef: { current: null },
    getSlideElement: (index) => slideElements[index],
  };
  const hook = renderHook((props: DesktopEmbedsOptions) => useDesktopEmbeds(props), { initialProps: options });
  const moveTo = (activeIndex: number) => hook.rerender({ ...options, activeIndex });
  const showSlides = (list: Track[]) => hook.rerender({ ...options, slides: list });
  return { hook, calls, moveTo, showSlides };
}

describe('useDesktopEmbeds', () => {
  it('two adjacent slides of one Facebook video are one activation: its watchdog keeps running', () => {
    const { calls, moveTo } = setUp([fb('a', '111', 30), fb('b', '111', 30)]);
    act(() => void vi.advanceTimersByTime(20_000));
    moveTo(1);
    act(() => void vi.advanceTimersByTime(15_000));
    act(() => void vi.advanceTimersByTime(599));
    expect(calls).toEqual([]);
    act(() => void vi.advanceTimersByTime(1));
    expect(calls).toEqual(['fadeInNext true', 'advance']);
  });

  it('a YouTube slide whose catalog length changes starts a new activation', () => {
    const { calls, showSlides } = setUp([yt('a', 'v', 0)]);
    act(() => void vi.advanceTimersByTime(200_000));
    showSlides([yt('a', 'v', 20)]);
    act(() => void vi.advanceTimersByTime(29_999));
    expect(calls).toEqual([]);
    act(() => void vi.advanceTimersByTime(601));
    expect(calls).toEqual(['fadeInNext true', 'advance']);
  });

  it('measures the active card 120 ms after the active slide changes', () => {
    const { hook, moveTo } = setUp([yt('a', 'v', 200), yt('b', 'w', 200)]);
    expect(hook.result.current.cardRect).toBeNull();
    act(() => void vi.advanceTimersByTime(120));
    expect(hook.result.current.cardRect?.top).toBe(100);
    moveTo(1);
    act(() => void vi.advanceTimersByTime(119));
    expect(hook.result.current.cardRect?.top).toBe(100);
    act(() => void vi.advanceTimersByTime(1));
    expect(hook.result.current.cardRect?.top).toBe(101);
  });

  it('stops listening and clears its timers when the screen goes', () => {
    const remove = vi.spyOn(window, 'removeEventListener');
    const { hook, calls } = setUp([yt('a', 'v', 0)]);
    hook.unmount();
    expect(remove.mock.calls.some(([type]) => type === 'message')).toBe(true);
    act(() => void vi.advanceTimersByTime(1_000_000));
    expect(calls).toEqual([]);
  });
});
