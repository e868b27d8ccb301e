// A start of a direct-audio slide after an embed: the fade-in hand-over, the
// autoplay refusal, and a start without play intent.
import { setFlagsFromString } from 'node:v8';
import { runInNewContext } from 'node:vm';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Track } from '@/player/track';
import { hasMemoryBlob, putMemoryBlob } from '@/player/audio-cache';
import { fadeVolume } from '@/player/engine/fade';
import {
  BLOB_REOPENS,
  STALLED_END_MS,
  STALLED_PLAY_MS,
  STALLED_PLAY_NUDGES,
  startActiveTrack,
  type StartEnv,
} from '@/player/engine/start';

const slides: Track[] = [
  { id: 'yt', artist: '', audioUrl: 'yt:abc', durationSec: 212, source: 'youtube', youtubeId: 'abc' },
  { id: '501', artist: '', audioUrl: 'https://content.invalid/501.mp3', durationSec: 90, source: 'jamendo' },
  { id: 'yt2', artist: '', audioUrl: 'yt:def', durationSec: 0, source: 'youtube', youtubeId: 'def' },
];

setFlagsFromString('--expose-gc');
const collectGarbage = runInNewContext('gc') as () => void;

/** Full collections, each after the pending jobs, until `done` holds (a few at most). */
async function settleAndCollect(done: () => boolean): Promise<void> {
  for (let round = 0; round < 10 && !done(); round += 1) {
    await new Promise((resolve) => setTimeout(resolve, 0));
    collectGarbage();
  }
}

function notAllowed(): DOMException {
  return new DOMException('refused', 'NotAllowedError');
}

function makeEnv(audioEl: HTMLAudioElement, overrides: Partial<StartEnv> & { fadeInNext?: boolean } = {}) {
  const state = { fadeInNext: overrides.fadeInNext ?? false, autoplayBlocked: false, duration: -1 };
  const env: StartEnv = {
    audioEl,
    videoEl: null,
    slides,
    activeIndex: 1,
    volume: () => 0.8,
    isPlaying: () => true,
    takeFadeInNext: () => {
      const taken = state.fadeInNext;
      state.fadeInNext = false;
      return taken;
    },
    setCurrentTime: () => undefined,
    setDuration: (seconds) => {
      state.duration = seconds;
    },
    setDownloadProgress: () => undefined,
    clearFinishedProgress: () => undefined,
    setAutoplayBlocked: (blocked) => {
      state.autoplayBlocked = blocked;
    },
    setLocalVideoMode: () => undefined,
    setVisualizerEl: () => undefined,
    advance: vi.fn(),
    advanceAfterError: vi.fn(),
    playbackStarted: () => undefined,
    trackPlayed: vi.fn(),
    fade: (element, from, to, ms) => {
      fadeVolume(element, from, to, ms);
    },
    ...overrides,
  };
  return { env, state };
}

describe('start after an embed', () => {
  let audio: HTMLAudioElement;
  let play: ReturnType<typeof vi.spyOn>;

  beforeEach(() => {
    vi.useFakeTimers();
    vi.stubGlobal('indexedDB', undefined); // the persistent layer misses; memory has the file
    URL.createObjectURL = vi.fn(() => 'blob:test/1');
    URL.revokeObjectURL = vi.fn();
    vi.spyOn(HTMLMediaElement.prototype, 'load').mockImplementation(() => undefined);
    vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => undefined);
    play = vi.spyOn(HTMLMediaElement.prototype, 'play');
    putMemoryBlob('501', new Blob(['audio']));
    audio = new Audio();
  });

  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('the embed start leaves the fade request for the next direct-audio start', () => {
    const { env, state } = makeEnv(audio, { activeIndex: 0, fadeInNext: true });
    startActiveTrack(env);
    expect(state.fadeInNext).toBe(true);
    expect(state.duration).toBe(212);
    expect(play).not.toHaveBeenCalled();
  });

  it('starts at volume 0 and reaches the setting after 60 steps of 50 ms', async () => {
    play.mockResolvedValue(undefined);
    const { env, state } = makeEnv(audio, { fadeInNext: true });
    startActiveTrack(env);
    await vi.advanceTimersByTimeAsync(0);
    expect(play).toHaveBeenCalledTimes(1);
    expect(audio.src).toBe('blob:test/1');
    expect(state.fadeInNext).toBe(false);
    expect(audio.volume).toBe(0);
    await vi.advanceTimersByTimeAsync(1500);
    expect(audio.volume).toBeCloseTo(0.4);
    await vi.advanceTimersByTimeAsync(1450);
    expect(audio.volume).toBeLessThan(0.8);
    await vi.advanceTimersByTimeAsync(50);
    expect(audio.volume).toBe(0.8);
  });

  it('a refusal by the autoplay rules leaves the element at the setting and shows the block', async () => {
    play.mockRejectedValue(notAllowed());
    const { env, state } = makeEnv(audio, { fadeInNext: true });
    startActiveTrack(env);
    await vi.advanceTimersByTimeAsync(0);
    expect(state.autoplayBlocked).toBe(true);
    expect(audio.volume).toBe(0.8);
    expect(state.fadeInNext).toBe(false);
  });

  it('other refusals are ignored', async () => {
    play.mockRejectedValue(new DOMException('gone', 'AbortError'));
    const { env, state } = makeEnv(audio);
    startActiveTrack(env);
    await vi.advanceTimersByTimeAsync(0);
    expect(state.autoplayBlocked).toBe(false);
    expect(audio.volume).toBe(0.8);
  });

  it('without play intent nothing plays and the fade request stays', async () => {
    const { env, state } = makeEnv(audio, { fadeInNext: true, isPlaying: () => false });
    startActiveTrack(env);
    await vi.advanceTimersByTimeAsync(0);
    expect(play).not.toHaveBeenCalled();
    expect(state.fadeInNext).toBe(true);
    expect(audio.src).toBe('blob:test/1');
  });

  it('a file held in memory is the element\'s source within the call that made its slide active', () => {
    const { env } = makeEnv(audio);
    startActiveTrack(env);
    expect(audio.src).toBe('blob:test/1');
  });

  it.each([
    ['a start that ends before its download is done sets no source and revokes nothing it did not make', true],
    ['a start that goes on plays the downloaded file', false],
  ])('%s', async (_case, ended) => {
    play.mockResolvedValue(undefined);
    vi.stubGlobal('fetch', vi.fn(async () => new Response(new Blob(['audio']))));
    const track = { ...slides[1], id: 'not-in-memory' };
    const { env } = makeEnv(audio, { fadeInNext: true, slides: [slides[0], track] });
    const start = startActiveTrack(env);
    if (ended) start?.end();
    expect(audio.getAttribute('src')).toBeNull();
    await vi.advanceTimersByTimeAsync(0);
    expect(audio.getAttribute('src')).toBe(ended ? null : 'blob:test/1');
    expect(play).toHaveBeenCalledTimes(ended ? 0 : 1);
    expect(URL.createObjectURL).toHaveBeenCalledTimes(ended ? 0 : 1);
  });

  it('the natural end counts the play and advances; after the start ended it does neither', async () => {
    play.mockResolvedValue(undefined);
    const { env } = makeEnv(audio);
    const start = startActiveTrack(env);
    await vi.advanceTimersByTimeAsync(0);
    audio.dispatchEvent(new Event('ended'));
    expect(env.trackPlayed).toHaveBeenCalledWith('501');
    expect(env.advance).toHaveBeenCalledTimes(1);
    start?.end();
    audio.dispatchEvent(new Event('ended'));
    expect(env.advance).toHaveBeenCalledTimes(1);
    expect(URL.revokeObjectURL).toHaveBeenCalledWith('blob:test/1');
  });
});

describe('a media error of the active start', () => {
  let audio: HTMLAudioElement;
  let load: ReturnType<typeof vi.spyOn>;
  let play: ReturnType<typeof vi.spyOn>;

  beforeEach(() => {
    vi.useFakeTimers();
    vi.stubGlobal('indexedDB', undefined);
    vi.stubGlobal('fetch', vi.fn(() => Promise.reject(new TypeError('offline'))));
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    URL.createObjectURL = vi.fn(() => 'blob:test/1');
    URL.revokeObjectURL = vi.fn();
    load = vi.spyOn(HTMLMediaElement.prototype, 'load').mockImplementation(() => undefined);
    vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => undefined);
    play = vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
    audio = new Audio();
  });

  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it.each([
    ['a remote track: its copy is dropped and it plays from its address, opened again as often, whose failure is the track\'s', slides[1], true],
    ['a file from disk (no address to stream): its track fails', { ...slides[1], id: 'disk', audioUrl: 'asset:/music/disk.mp3' }, false],
  ])('an in-memory file that fails to open is opened again, playing; then %s', async (_case, track, streams) => {
    putMemoryBlob(track.id, new Blob(['audio']));
    const { env } = makeEnv(audio, { slides: [slides[0], track] });
    startActiveTrack(env);
    await vi.advanceTimersByTimeAsync(0);
    expect(load).toHaveBeenCalledTimes(1);
    for (let reopen = 1; reopen <= BLOB_REOPENS; reopen += 1) {
      audio.dispatchEvent(new Event('error'));
      expect(audio.src).toBe('blob:test/1');
      expect(load).toHaveBeenCalledTimes(1 + reopen);
      expect(play).toHaveBeenCalledTimes(1 + reopen);
      expect(env.advanceAfterError).not.toHaveBeenCalled();
    }
    audio.dispatchEvent(new Event('error'));
    if (streams) {
      expect(env.advanceAfterError).not.toHaveBeenCalled();
      expect(audio.src).toBe(track.audioUrl);
      expect(audio.crossOrigin).toBe('anonymous');
      expect(play).toHaveBeenCalledTimes(2 + BLOB_REOPENS);
      expect(hasMemoryBlob(track.id)).toBe(false);
      // The web view's fault opening a file meets the stream too.
      for (let reopen = 1; reopen <= BLOB_REOPENS; reopen += 1) {
        audio.dispatchEvent(new Event('error'));
        expect(audio.src).toBe(track.audioUrl);
        expect(load).toHaveBeenCalledTimes(2 + BLOB_REOPENS + reopen);
        expect(play).toHaveBeenCalledTimes(2 + BLOB_REOPENS + reopen);
        expect(env.advanceAfterError).not.toHaveBeenCalled();
      }
      audio.dispatchEvent(new Event('error'));
    }
    expect(env.advanceAfterError).toHaveBeenCalledTimes(1);
    expect(load).toHaveBeenCalledTimes(streams ? 2 + 2 * BLOB_REOPENS : 1 + BLOB_REOPENS);
    expect(hasMemoryBlob(track.id)).toBe(!streams);
  });

  it.each([
    ['a copy that had opened (its metadata was read) plays from the address at once', 'memory', 1],
    ['a remote address played directly (its download failed) fails at once', 'none', 0],
  ])('%s', async (_case, file, readyState) => {
    const track = { ...slides[1], id: file === 'memory' ? '501' : 'remote-only' };
    if (file === 'memory') putMemoryBlob(track.id, new Blob(['audio']));
    const { env } = makeEnv(audio, { slides: [slides[0], track] });
    startActiveTrack(env);
    await vi.advanceTimersByTimeAsync(0);
    expect(audio.src).toBe(file === 'memory' ? 'blob:test/1' : track.audioUrl);
    Object.defineProperty(audio, 'readyState', { value: readyState, configurable: true });
    audio.dispatchEvent(new Event('error'));
    expect(env.advanceAfterError).toHaveBeenCalledTimes(file === 'memory' ? 0 : 1);
    expect(audio.src).toBe(track.audioUrl);
    expect(load).toHaveBeenCalledTimes(file === 'memory' ? 2 : 1);
  });

  // The web view was seen to keep an element's replaced error handler alive
  // after it had switched the source: whatever such a handler holds stays.
  it('a copy dropped for its address is not held by the error handler the start left on the element', async () => {
    // Plain functions: a mock would keep every Blob it was given.
    URL.createObjectURL = () => 'blob:test/1';
    let copy: Blob | undefined = new Blob(['audio'.repeat(1000)]);
    const dropped = new WeakRef(copy);
    putMemoryBlob('501', copy);
    copy = undefined;
    const { env } = makeEnv(audio);
    const start = startActiveTrack(env);
    for (let error = 0; error <= BLOB_REOPENS; error += 1) audio.dispatchEvent(new Event('error'));
    expect(audio.src).toBe(slides[1].audioUrl);
    const handler = audio.onerror;
    start?.end();
    vi.useRealTimers();
    await settleAndCollect(() => dropped.deref() === undefined);
    expect(dropped.deref()).toBeUndefined();
    expect(handler).toBeTypeOf('function');
  });

  it('after the start ended an error neither opens the file again nor fails the track', async () => {
    putMemoryBlob('501', new Blob(['audio']));
    const { env } = makeEnv(audio);
    const start = startActiveTrack(env);
    await vi.advanceTimersByTimeAsync(0);
    start?.end();
    audio.src = 'blob:test/next';
    audio.dispatchEvent(new Event('error'));
    expect(env.advanceAfterError).not.toHaveBeenCalled();
    expect(audio.src).toBe('blob:test/next');
  });
});

describe('the end of a local video, and a local video that stops mid-way', () => {
  const clip: Track = {
    id: 'clip',
    artist: '',
    audioUrl: 'https://asset.localhost/clip.mov',
    durationSec: 0,
    source: 'local',
    isVideo: true,
  };
  let video: HTMLVideoElement;
  // What the element reports; jsdom's media elements hold no file.
  let media: { currentTime: number; duration: number; paused: boolean; buffered: [number, number][] };
  // The positions the engine seeks to.
  let seeks: number[];
  let load: ReturnType<typeof vi.spyOn>;

  beforeEach(() => {
    vi.useFakeTimers();
    load = vi.spyOn(HTMLMediaElement.prototype, 'load').mockImplementation(() => undefined);
    vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => undefined);
    vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
    video = document.createElement('video');
    media = { currentTime: 0, duration: 3, paused: false, buffered: [[0, 3]] };
    seeks = [];
    for (const key of ['duration', 'paused'] as const) {
      Object.defineProperty(video, key, { configurable: true, get: () => media[key] });
    }
    Object.defineProperty(video, 'currentTime', {
      configurable: true,
      get: () => media.currentTime,
      set: (value: number) => seeks.push(value),
    });
    Object.defineProperty(video, 'buffered', {
      configurable: true,
      get: () => ({ length: media.buffered.length, start: (i: number) => media.buffered[i][0], end: (i: number) => media.buffered[i][1] }),
    });
  });

  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  const startClip = () => {
    const { env } = makeEnv(new Audio(), { videoEl: video, slides: [clip], activeIndex: 0 });
    return { env, start: startActiveTrack(env) };
  };
  const at = (seconds: number, paused = false) => {
    Object.assign(media, { currentTime: seconds, paused });
    video.dispatchEvent(new Event('timeupdate'));
  };

  it.each([
    { name: 'on the last frame without "ended": counted once a moment later', last: 3, paused: false, counted: 1 },
    { name: 'a tenth of a second before the end', last: 2.95, paused: false, counted: 1 },
    { name: 'paused on the last frame by the user', last: 3, paused: true, counted: 0 },
    { name: 'stopped half-way (a stall that is not the end)', last: 1.5, paused: false, counted: 0 },
  ])('$name', ({ last, paused, counted }) => {
    const { env } = startClip();
    at(last, paused);
    vi.advanceTimersByTime(STALLED_END_MS - 1);
    expect(env.advance).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(env.advance).toHaveBeenCalledTimes(counted);
    expect(env.trackPlayed).toHaveBeenCalledTimes(counted);
    // "ended" of the same play-through, late or in time: one count in all.
    video.dispatchEvent(new Event('ended'));
    expect(env.trackPlayed).toHaveBeenCalledTimes(1);
  });

  it('"ended" in time counts once and leaves no later end; a start that ended counts nothing', () => {
    const first = startClip();
    at(3);
    video.dispatchEvent(new Event('ended'));
    vi.advanceTimersByTime(STALLED_END_MS * 2);
    expect(first.env.trackPlayed).toHaveBeenCalledTimes(1);
    expect(first.env.advance).toHaveBeenCalledTimes(1);
    first.start?.end();

    const second = startClip();
    at(3);
    second.start?.end();
    vi.advanceTimersByTime(STALLED_END_MS * 2);
    expect(second.env.advance).not.toHaveBeenCalled();
  });

  it('played again after its end, it is counted again', () => {
    const { env } = startClip();
    at(3);
    video.dispatchEvent(new Event('ended'));
    video.dispatchEvent(new Event('playing'));
    at(3);
    vi.advanceTimersByTime(STALLED_END_MS);
    expect(env.trackPlayed).toHaveBeenCalledTimes(2);
  });

  // Playing with its file read, its position still for a while: nudged on by a short seek.
  const stillFor = (ms: number) => vi.advanceTimersByTime(ms);

  it('still mid-way with its data: nudged on by a short seek, then its track fails; never opened again', () => {
    const { env } = startClip();
    const loads = load.mock.calls.length;
    video.dispatchEvent(new Event('playing'));
    at(0.03);
    stillFor(STALLED_PLAY_MS - 1);
    expect(seeks).toEqual([]);
    stillFor(1);
    expect(seeks).toHaveLength(1);
    expect(seeks[0]).toBeGreaterThan(0.03);
    expect(seeks[0]).toBeLessThan(0.2);

    // Moving again, it is left alone; still again, nudged until the nudges run out.
    at(0.5);
    at(1);
    stillFor(STALLED_PLAY_MS - 1);
    expect(seeks).toHaveLength(1);
    for (let i = 1; i < STALLED_PLAY_NUDGES; i++) stillFor(STALLED_PLAY_MS);
    expect(seeks).toHaveLength(STALLED_PLAY_NUDGES);
    expect(env.advanceAfterError).not.toHaveBeenCalled();
    stillFor(STALLED_PLAY_MS);
    expect(env.advanceAfterError).toHaveBeenCalledTimes(1);
    expect(env.trackPlayed).not.toHaveBeenCalled();
    expect(load.mock.calls.length).toBe(loads);
  });

  it.each([
    { name: 'paused by the user', change: () => (media.paused = true) },
    { name: 'waiting for data it does not hold yet', change: () => (media.buffered = [[0, 1.2]]) },
  ])('$name, it is left alone', ({ change }) => {
    const { env } = startClip();
    video.dispatchEvent(new Event('playing'));
    at(1);
    change();
    stillFor(STALLED_PLAY_MS * 4);
    expect(seeks).toEqual([]);
    expect(env.advanceAfterError).not.toHaveBeenCalled();
  });

  it('a start that ended, or a clip that reached its end, is not nudged', () => {
    const first = startClip();
    video.dispatchEvent(new Event('playing'));
    at(1);
    first.start?.end();
    stillFor(STALLED_PLAY_MS * 4);
    expect(seeks).toEqual([]);
    expect(first.env.advanceAfterError).not.toHaveBeenCalled();

    const second = startClip();
    video.dispatchEvent(new Event('playing'));
    at(1);
    video.dispatchEvent(new Event('ended'));
    stillFor(STALLED_PLAY_MS * 4);
    expect(seeks).toEqual([]);
    expect(second.env.advanceAfterError).not.toHaveBeenCalled();
  });
});

describe('the background waits while the active track starts', () => {
  let audio: HTMLAudioElement;

  beforeEach(() => {
    vi.useFakeTimers();
    vi.stubGlobal('indexedDB', undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    URL.createObjectURL = vi.fn(() => 'blob:test/1');
    URL.revokeObjectURL = vi.fn();
    vi.spyOn(HTMLMediaElement.prototype, 'load').mockImplementation(() => undefined);
    vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => undefined);
    audio = new Audio();
  });

  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  // A file from disk: no address to fall back to, so its failure is quick to reach.
  const track: Track = { ...slides[1], id: 'disk', audioUrl: 'asset:/music/disk.mp3' };

  it.each([
    ['plays: until it has played a moment', 'plays'],
    ['fails: until its track has failed', 'fails'],
    ['is left: until it ends', 'ends'],
    ['neither plays nor fails: for a bounded time', 'nothing'],
    ['is paused: not at all', 'paused'],
    ['is refused by the autoplay rules: not once refused', 'refused'],
  ])('a start that %s', async (_case, what) => {
    // Fresh modules: the holds are the page's, and other tests leave starts running.
    vi.resetModules();
    const cache = await import('@/player/audio-cache');
    const background = await import('@/player/engine/background');
    const start = await import('@/player/engine/start');
    cache.putMemoryBlob(track.id, new Blob(['audio']));
    vi.spyOn(HTMLMediaElement.prototype, 'play').mockImplementation(() =>
      what === 'refused' ? Promise.reject(notAllowed()) : Promise.resolve(),
    );
    const { env } = makeEnv(audio, { slides: [slides[0], track], isPlaying: () => what !== 'paused' });
    const running = start.startActiveTrack(env);
    let settled = false;
    void background.activeTrackSettled().then(() => {
      settled = true;
    });
    await vi.advanceTimersByTimeAsync(0);
    expect(audio.src).toBe('blob:test/1');
    if (what === 'paused' || what === 'refused') {
      expect(settled).toBe(true);
      return;
    }
    expect(settled).toBe(false);
    if (what === 'plays') {
      audio.dispatchEvent(new Event('playing'));
      await vi.advanceTimersByTimeAsync(background.QUIET_AFTER_START_MS - 1);
      expect(settled).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
    } else if (what === 'fails') {
      for (let open = 0; open <= BLOB_REOPENS; open += 1) audio.dispatchEvent(new Event('error'));
      expect(env.advanceAfterError).toHaveBeenCalledTimes(1);
      await vi.advanceTimersByTimeAsync(0);
    } else if (what === 'ends') {
      running?.end();
      await vi.advanceTimersByTimeAsync(0);
    } else {
      await vi.advanceTimersByTimeAsync(start.START_HOLD_LIMIT_MS - 1);
      expect(settled).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
    }
    expect(settled).toBe(true);
  });
});
