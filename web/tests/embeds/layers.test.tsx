import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createRef, useSyncExternalStore } from 'react';
import { EmbedsController } from '@/player/embeds/controller';
import { FacebookOverlay } from '@/player/embeds/FacebookOverlay';
import { LocalVideoSurface } from '@/player/embeds/LocalVideoSurface';
import { TikTokLayer } from '@/player/embeds/TikTokLayer';
import type { DesktopEmbeds } from '@/player/embeds/useDesktopEmbeds';
import { YouTubeOverlay } from '@/player/embeds/YouTubeOverlay';
import type { Rect } from '@/player/embeds/placement';
import type { Track } from '@/player/track';
import { FakeMessages } from './fakes';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const scrollerRect: Rect = { left: 320, top: 72, width: 960, height: 728 };
const cardRect: Rect = { left: 605, top: 96, width: 390, height: 680 };
const ytSlide: Track = { id: 't1', title: 'Song', artist: 'Band', audioUrl: 'yt:v1', durationSec: 200, source: 'youtube', youtubeId: 'v1' };
const fbSlide: Track = { id: 't2', artist: 'A', audioUrl: 'fb:9', durationSec: 30, source: 'facebook', facebookId: '9' };
const audioSlide: Track = { id: 't3', artist: 'A', audioUrl: 'https://x/a.mp3', durationSec: 100, source: 'catalog' };

function Harness({ controller, slide, index, rects = true }: { controller: EmbedsController; slide: Track; index: number; rects?: boolean }) {
  const state = useSyncExternalStore(controller.subscribe, controller.getState);
  const embeds: DesktopEmbeds = {
    state,
    controller,
    scrollerRect: rects ? scrollerRect : null,
    cardRect: rects ? cardRect : null,
    stopEmbeds: () => controller.stopEmbeds(),
    loadFacebookUnmuted: (id, reel) => controller.loadFacebookUnmuted(id, reel),
    setExpandedVideo: (value) => controller.setExpandedVideo(value),
  };
  const common = { embeds, activeSlide: slide, activeIndex: index, scrollerRef: createRef<HTMLElement>(), isLiked: true, isSaved: false, onLike: () => undefined, onSave: () => undefined };
  return (
    <>
      <YouTubeOverlay {...common} />
      <FacebookOverlay {...common} />
    </>
  );
}

const layer = (name: string) => document.querySelector<HTMLElement>(`[data-video-layer="${name}"]`);

function setUp(slide: Track, index = 0) {
  const controller = new EmbedsController({ handOver: () => undefined, messages: new FakeMessages() });
  act(() => {
    controller.activateYouTube(slide);
    controller.activateFacebook(slide);
    controller.followActiveSlide(slide);
  });
  const view = render(<Harness controller={controller} slide={slide} index={index} />);
  return { controller, view };
}

describe('YouTubeOverlay', () => {
  it('opens expanded over the scroller; shrinking places it in the card between 88 px and 130 px', () => {
    setUp(ytSlide);
    const el = layer('youtube')!;
    expect(el.style).toMatchObject({ left: '320px', top: '72px', width: '960px', height: '728px', zIndex: '450', opacity: '1', pointerEvents: 'auto' });
    fireEvent.click(document.querySelector('[data-video-shrink]')!);
    expect(el.style).toMatchObject({ left: '605px', top: '184px', width: '390px', height: '462px', zIndex: '20' });
    expect(document.querySelector('[data-video-expand]')).not.toBeNull();
  });

  it('keeps one iframe with its first address across modes and later videos', () => {
    const { controller, view } = setUp(ytSlide);
    const frame = document.querySelector('iframe')!;
    expect(frame.getAttribute('src')).toMatch(/^https:\/\/www\.youtube-nocookie\.com\/embed\/v1\?autoplay=1&/);
    expect(frame.getAttribute('allow')).toBe('autoplay; encrypted-media; gyroscope; picture-in-picture; fullscreen');
    expect(frame.getAttribute('referrerpolicy')).toBe('strict-origin-when-cross-origin');
    const next = { ...ytSlide, id: 't9', youtubeId: 'v2' };
    act(() => {
      controller.activateYouTube(next);
    });
    view.rerender(<Harness controller={controller} slide={next} index={1} />);
    fireEvent.click(document.querySelector('[data-video-shrink]')!);
    expect(document.querySelector('iframe')).toBe(frame);
    expect(frame.getAttribute('src')).toContain('/embed/v1?');
  });

  it('disables "Previous track" on the first slide only', () => {
    const { controller, view } = setUp(ytSlide);
    const previous = screen.getByRole('button', { name: 'Previous track' }) as HTMLButtonElement;
    expect(previous.disabled).toBe(true);
    expect(previous.style.opacity).toBe('0.3');
    view.rerender(<Harness controller={controller} slide={ytSlide} index={3} />);
    expect((screen.getByRole('button', { name: 'Previous track' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('the play layer plays and hides; a non-YouTube slide leaves the layer transparent and click-through', () => {
    const { controller, view } = setUp(ytSlide);
    fireEvent.click(document.querySelector('[data-youtube-play-layer]')!);
    expect(controller.getState().youtubeStarted).toBe(true);
    expect(document.querySelector('[data-youtube-play-layer]')).toBeNull();
    view.rerender(<Harness controller={controller} slide={audioSlide} index={1} />);
    const el = layer('youtube')!;
    expect(el.style).toMatchObject({ opacity: '0', pointerEvents: 'none' });
    expect(screen.queryByRole('button', { name: 'Next track' })).toBeNull();
  });

  it('stays out of sight, iframe kept, while its rectangle is unknown', () => {
    const controller = new EmbedsController({ handOver: () => undefined, messages: new FakeMessages() });
    act(() => void controller.activateYouTube(ytSlide));
    render(<Harness controller={controller} slide={ytSlide} index={0} rects={false} />);
    expect(layer('youtube')!.style).toMatchObject({ width: '0px', visibility: 'hidden', opacity: '0' });
    expect(document.querySelector('iframe')).not.toBeNull();
  });
});

describe('FacebookOverlay', () => {
  it('opens in the card on black, and fades while the hand-over runs', () => {
    const { controller } = setUp(fbSlide);
    const el = layer('facebook')!;
    expect(el.style).toMatchObject({ top: '184px', zIndex: '20', background: 'rgb(0, 0, 0)', opacity: '1' });
    expect(document.querySelector('iframe')!.getAttribute('src')).toContain('muted=1');
    act(() => controller['set']({ facebookFading: true }));
    expect(el.style).toMatchObject({ opacity: '0', pointerEvents: 'none' });
  });
});

describe('LocalVideoSurface', () => {
  function renderSurface(overrides: Partial<Parameters<typeof LocalVideoSurface>[0]> = {}) {
    const props = {
      videoRef: createRef<HTMLVideoElement>(),
      scrollerRect,
      scrollerRef: createRef<HTMLElement>(),
      localVideoMode: true,
      activeSlide: { ...audioSlide, title: 'Clip', isVideo: true },
      setIsPlaying: vi.fn(),
      currentTime: 30,
      duration: 120,
      onSeek: vi.fn(),
      isLiked: false,
      isSaved: true,
      onLike: vi.fn(),
      onSave: vi.fn(),
      ...overrides,
    };
    render(<LocalVideoSurface {...props} />);
    return props;
  }

  it('lies over the scroller with its information layer while a local video plays', () => {
    const props = renderSurface();
    const video = document.querySelector<HTMLVideoElement>('[data-local-video]')!;
    expect(props.videoRef.current).toBe(video);
    expect(video.style).toMatchObject({ left: '320px', top: '72px', zIndex: '450', opacity: '1', pointerEvents: 'auto' });
    expect(screen.getByText('Clip')).toBeTruthy();
    expect(document.querySelector('[data-local-video-info]')!.getAttribute('style')).toContain('z-index: 451');
  });

  it('is invisible and click-through outside local-video mode or without a rectangle', () => {
    renderSurface({ localVideoMode: false });
    expect(document.querySelector<HTMLElement>('[data-local-video]')!.style).toMatchObject({ opacity: '0', pointerEvents: 'none' });
    expect(document.querySelector('[data-local-video-info]')).toBeNull();
    cleanup();
    renderSurface({ scrollerRect: null });
    expect(document.querySelector<HTMLElement>('[data-local-video]')!.style).toMatchObject({ width: '0px', opacity: '0' });
  });

  it('a click pauses a playing video and plays a paused one', () => {
    const props = renderSurface();
    const video = document.querySelector<HTMLVideoElement>('[data-local-video]')!;
    const play = vi.spyOn(video, 'play').mockResolvedValue(undefined);
    fireEvent.click(video);
    expect(play).toHaveBeenCalled();
    expect(props.setIsPlaying).toHaveBeenLastCalledWith(true);
    Object.defineProperty(video, 'paused', { value: false, configurable: true });
    const pause = vi.spyOn(video, 'pause').mockImplementation(() => undefined);
    fireEvent.click(video);
    expect(pause).toHaveBeenCalled();
    expect(props.setIsPlaying).toHaveBeenLastCalledWith(false);
  });
});

describe('TikTokLayer', () => {
  it('holds the embed only while active, fades at 63 s and hands over at 63.6 s for a 60-s video', () => {
    vi.useFakeTimers();
    const onEnded = vi.fn();
    const view = render(<TikTokLayer tiktokId="77" durationSec={60} isActive onEnded={onEnded} />);
    const frame = document.querySelector('iframe')!;
    expect(frame.getAttribute('src')).toBe('https://www.tiktok.com/embed/v2/77?autoplay=1&loop=0&refer=embed');
    expect(frame.style.height).toBe('calc(100% + 80px)');
    act(() => void vi.advanceTimersByTime(63_000));
    expect(document.querySelector<HTMLElement>('[data-tiktok-layer]')!.style.opacity).toBe('0');
    expect(onEnded).not.toHaveBeenCalled();
    act(() => void vi.advanceTimersByTime(599));
    expect(onEnded).not.toHaveBeenCalled();
    act(() => void vi.advanceTimersByTime(1));
    expect(onEnded).toHaveBeenCalledTimes(1);
    view.rerender(<TikTokLayer tiktokId="77" durationSec={60} isActive={false} onEnded={onEnded} />);
    expect(document.querySelector('iframe')).toBeNull();
    expect(document.querySelector<HTMLElement>('[data-tiktok-layer]')!.style.opacity).toBe('1');
  });

  it('a card that stops being active during the fade does not hand over', () => {
    vi.useFakeTimers();
    const onEnded = vi.fn();
    const view = render(<TikTokLayer tiktokId="77" durationSec={60} isActive onEnded={onEnded} />);
    act(() => void vi.advanceTimersByTime(63_200));
    view.rerender(<TikTokLayer tiktokId="77" durationSec={60} isActive={false} onEnded={onEnded} />);
    act(() => void vi.advanceTimersByTime(10_000));
    expect(onEnded).not.toHaveBeenCalled();
  });
});
