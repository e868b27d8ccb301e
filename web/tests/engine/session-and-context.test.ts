// The hook's Media Session actions, the local-video start, and the shared
// AudioContext with its ready announcement.
import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Track } from '@/player/track';
import { startActiveTrack, type StartEnv } from '@/player/engine/start';
import { FakeAudioContext } from './fakeAudioContext';

function slide(id: string, audioUrl: string, fields: Partial<Track> = {}): Track {
  return { id, title: id, artist: '', audioUrl, durationSec: 0, source: 'jamendo', ...fields };
}

beforeEach(() => {
  vi.spyOn(HTMLMediaElement.prototype, 'load').mockImplementation(() => undefined);
  vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => undefined);
  vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('Media Session actions', () => {
  let handlers: Map<string, (() => void) | null>;

  beforeEach(() => {
    handlers = new Map();
    vi.stubGlobal('MediaMetadata', class {
      constructor(readonly init: unknown) {}
    });
    Object.defineProperty(navigator, 'mediaSession', {
      configurable: true,
      value: {
        metadata: null,
        playbackState: 'none',
        setActionHandler: (action: string, handler: (() => void) | null) => handlers.set(action, handler),
      },
    });
  });

  afterEach(() => {
    delete (navigator as unknown as Record<string, unknown>).mediaSession;
  });

  async function mount(activeIndex: number) {
    const { usePlaybackEngine } = await import('@/player/engine/usePlaybackEngine');
    const scroller = document.createElement('div');
    Object.defineProperty(scroller, 'clientHeight', { value: 700 });
    const calls = { index: [] as number[], playing: [] as boolean[] };
    const options = {
      slides: [slide('a', 'yt:a', { youtubeId: 'a' }), slide('b', 'yt:b', { youtubeId: 'b' }), slide('c', 'yt:c', { youtubeId: 'c' })],
      activeIndex,
      isPlaying: true,
      setIsPlaying: (playing: boolean) => calls.playing.push(playing),
      setActiveIndex: (index: number) => calls.index.push(index),
      advance: () => undefined,
      isVietnamese: false,
      scrollerRef: { current: scroller },
    };
    const hook = renderHook(() => usePlaybackEngine(options));
    await act(async () => undefined);
    return { hook, calls, scroller };
  }

  it('offers no previous track on the first slide; next moves, plays and scrolls', async () => {
    const { calls, scroller, hook } = await mount(0);
    expect(handlers.get('previoustrack') ?? null).toBeNull();
    act(() => handlers.get('nexttrack')!());
    expect(calls.index).toEqual([1]);
    expect(calls.playing).toEqual([true]);
    expect(scroller.scrollTop).toBe(700);
    hook.unmount();
    expect([...handlers.values()].every((handler) => handler === null)).toBe(true);
  });

  it('wraps next after the last slide and goes back from a later one', async () => {
    const { calls, scroller } = await mount(2);
    act(() => handlers.get('nexttrack')!());
    act(() => handlers.get('previoustrack')!());
    expect(calls.index).toEqual([0, 1]);
    expect(scroller.scrollTop).toBe(700);
    act(() => handlers.get('pause')!());
    expect(calls.playing.at(-1)).toBe(false);
  });
});

describe('local video start', () => {
  it('drives the video element and goes inert, paused and cleared when it ends', () => {
    const video = document.createElement('video');
    const audio = new Audio();
    audio.src = 'blob:old';
    const state = { localVideoMode: false, visualizer: audio as HTMLAudioElement | null, duration: -1 };
    const env: StartEnv = {
      audioEl: audio,
      videoEl: video,
      slides: [slide('v', 'asset:/home/u/clip.mp4', { isVideo: true, source: 'local' })],
      activeIndex: 0,
      volume: () => 0.5,
      isPlaying: () => false,
      takeFadeInNext: () => false,
      setCurrentTime: () => undefined,
      setDuration: (seconds) => {
        state.duration = seconds;
      },
      setDownloadProgress: () => undefined,
      clearFinishedProgress: () => undefined,
      setAutoplayBlocked: () => undefined,
      setLocalVideoMode: (on) => {
        state.localVideoMode = on;
      },
      setVisualizerEl: (element) => {
        state.visualizer = element;
      },
      advance: vi.fn(),
      advanceAfterError: vi.fn(),
      playbackStarted: () => undefined,
      trackPlayed: vi.fn(),
      fade: () => undefined,
    };
    const start = startActiveTrack(env)!;
    expect(start.kind).toBe('localVideo');
    expect(audio.src).toBe(window.location.href); // the audio source is cleared
    expect(video.getAttribute('src')).toBe('asset:/home/u/clip.mp4');
    expect(video.volume).toBe(0.5);
    expect(state).toMatchObject({ localVideoMode: true, visualizer: null });
    expect(HTMLMediaElement.prototype.play).not.toHaveBeenCalled();

    video.dispatchEvent(new Event('ended'));
    expect(env.trackPlayed).toHaveBeenCalledWith('v');
    expect(env.advance).toHaveBeenCalledTimes(1);

    start.end();
    expect(state.localVideoMode).toBe(false);
    // The file is let go without an empty source, which would load the page's own address.
    expect(video.hasAttribute('src')).toBe(false);
    expect(HTMLMediaElement.prototype.load).toHaveBeenCalledTimes(2); // the start's load, then the release
    video.dispatchEvent(new Event('ended'));
    video.dispatchEvent(new Event('error'));
    expect(env.advance).toHaveBeenCalledTimes(1);
    expect(env.advanceAfterError).not.toHaveBeenCalled();
  });
});

describe('shared AudioContext', () => {
  it('is created on demand, resumed, kept alive once and announced on each resume', async () => {
    FakeAudioContext.made = 0;
    vi.stubGlobal('AudioContext', FakeAudioContext);
    vi.resetModules();
    const ctxModule = await import('@/player/engine/audio-context');
    const ready = vi.fn();
    window.addEventListener('audioCtxReady', ready);
    expect(ctxModule.currentAudioCtx()).toBeNull();
    ctxModule.resumeVisualizerCtx();
    await Promise.resolve();
    await Promise.resolve();
    const ctx = ctxModule.currentAudioCtx() as unknown as FakeAudioContext;
    expect(ctx.state).toBe('running');
    expect(ready).toHaveBeenCalledTimes(1);
    ctxModule.resumeVisualizerCtx();
    expect(ready).toHaveBeenCalledTimes(2);
    expect(ctx.oscillators).toBe(1);
    expect(FakeAudioContext.made).toBe(1);

    ctx.state = 'closed';
    expect(ctxModule.currentAudioCtx()).toBeNull();
    expect(ctxModule.getAudioCtx()).not.toBe(ctx);
    expect(FakeAudioContext.made).toBe(2);
    window.removeEventListener('audioCtxReady', ready);
  });

  it('answers none without a constructor', async () => {
    vi.stubGlobal('AudioContext', undefined);
    vi.resetModules();
    const ctxModule = await import('@/player/engine/audio-context');
    expect(ctxModule.getAudioCtx()).toBeNull();
    expect(() => ctxModule.resumeVisualizerCtx()).not.toThrow();
  });
});
