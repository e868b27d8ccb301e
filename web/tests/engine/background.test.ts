// @vitest-environment node
// The warm-up's pacing and cancellation, and the prefetch of the next slides.
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Track } from '@/player/track';
import { CancelMark } from '@/player/engine/start-mark';

type Cache = typeof import('@/player/audio-cache');
type Background = typeof import('@/player/engine/background');

function slide(id: string, audioUrl: string): Track {
  return { id, artist: '', audioUrl, durationSec: 0, source: 'jamendo' };
}

let cache: Cache;
let background: Background;
let requests: string[];

beforeEach(async () => {
  vi.stubGlobal('indexedDB', new IDBFactory());
  requests = [];
  vi.stubGlobal('fetch', async (url: string) => {
    requests.push(url);
    if (url.includes('missing')) return new Response('no', { status: 404 });
    return new Response(new Blob([`bytes of ${url}`]), { headers: { 'content-type': 'audio/ogg' } });
  });
  vi.resetModules();
  cache = await import('@/player/audio-cache');
  background = await import('@/player/engine/background');
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

/**
 * Fake clock for the engine's timers only; IndexedDB's own scheduling stays
 * real and is let run before and after each step of the clock.
 */
function fakeClock(): void {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
}

async function flush(): Promise<void> {
  for (let i = 0; i < 30; i += 1) await new Promise((resolve) => setImmediate(resolve));
}

async function step(ms: number): Promise<void> {
  await flush();
  await vi.advanceTimersByTimeAsync(ms);
  await flush();
}

describe('warm-up', () => {
  const feed = [
    slide('a', 'http://content.test/a.ogg'),
    slide('yt', 'yt:abc'),
    slide('b', 'http://content.test/missing.ogg'),
    slide('rel', 'media/rel.ogg'),
    slide('c', 'https://content.test/c.ogg'),
  ];

  it('waits 3 s, then fetches the http slides one by one 2 s apart and keeps them in both layers', async () => {
    fakeClock();
    const done = background.runWarmUp(feed, new CancelMark());
    await step(2999);
    expect(requests).toEqual([]);
    await step(1);
    expect(requests).toEqual(['http://content.test/a.ogg']);
    await step(1990);
    expect(requests).toHaveLength(1);
    await step(10);
    expect(requests).toEqual(['http://content.test/a.ogg', 'http://content.test/missing.ogg']);
    await step(2000);
    expect(requests).toHaveLength(3);
    await step(2000);
    await done;
    expect(requests[2]).toBe('https://content.test/c.ogg');
    expect(cache.getMemoryBlob('a')?.type).toBe('audio/ogg');
    expect(cache.getMemoryBlob('b')).toBeUndefined();
    expect((await cache.getCachedBlob('c'))?.size).toBeGreaterThan(0);
  });

  it('goes past cached files 200 ms apart without a request, copying them into memory', async () => {
    await cache.putCachedBlob('a', new Blob(['stored']));
    cache.putMemoryBlob('c', new Blob(['held']));
    fakeClock();
    const done = background.runWarmUp([feed[0], feed[4], slide('d', 'http://content.test/d.ogg')], new CancelMark());
    await step(3000);
    expect(cache.getMemoryBlob('a')?.size).toBe(6);
    expect(requests).toEqual([]);
    await step(200);
    expect(requests).toEqual([]);
    await step(200);
    expect(requests).toEqual(['http://content.test/d.ogg']);
    await step(2000);
    await done;
  });

  it('stops when cancelled: during the delay nothing is fetched, later nothing more', async () => {
    fakeClock();
    const early = new CancelMark();
    const first = background.runWarmUp(feed, early);
    await step(1000);
    early.cancel();
    await first;
    await step(10_000);
    expect(requests).toEqual([]);

    const late = new CancelMark();
    const second = background.runWarmUp(feed, late);
    await step(4000);
    late.cancel();
    await second;
    await step(10_000);
    expect(requests).toEqual(['http://content.test/a.ogg']);
  });

  it('is keyed by the slide ids', () => {
    expect(background.warmUpKey(feed)).toBe('a,yt,b,rel,c');
    expect(background.warmUpKey([])).toBe('');
  });
});

describe('prefetch', () => {
  const feed = [
    slide('0', 'http://content.test/0.ogg'),
    slide('1', 'http://content.test/1.ogg'),
    slide('2', 'yt:x'),
    slide('3', 'http://content.test/3.ogg'),
  ];

  async function settle(): Promise<void> {
    for (let i = 0; i < 20; i += 1) await new Promise((resolve) => setTimeout(resolve, 5));
  }

  it('takes the next two slides only, skipping embeds and what memory holds', async () => {
    background.prefetchAhead(feed, 0, new CancelMark());
    await settle();
    expect(requests).toEqual(['http://content.test/1.ogg']);
    expect(cache.getMemoryBlob('1')).toBeDefined();

    requests = [];
    background.prefetchAhead(feed, 1, new CancelMark());
    await settle();
    background.prefetchAhead(feed, 2, new CancelMark());
    background.prefetchAhead(feed, 3, new CancelMark()); // the last slide: nothing after it, no wrap
    await settle();
    expect(requests).toEqual(['http://content.test/3.ogg']);
  });

  it('fills memory from the persistent layer without a request', async () => {
    await cache.putCachedBlob('1', new Blob(['kept']));
    background.prefetchAhead(feed, 0, new CancelMark());
    await settle();
    expect(requests).toEqual([]);
    expect(cache.getMemoryBlob('1')?.size).toBe(4);
  });

  it('drops what arrives after the start ended', async () => {
    const mark = new CancelMark();
    background.prefetchAhead(feed, 0, mark);
    mark.cancel();
    await settle();
    expect(cache.getMemoryBlob('1')).toBeUndefined();
    expect(await cache.getCachedBlob('1')).toBeUndefined();
  });
});

describe('prefetch and warm-up asking for the same track', () => {
  const feed = [slide('0', 'http://content.test/0.ogg'), slide('1', 'http://content.test/1.ogg')];

  it.each([
    ['both still want it', false, false, true],
    ["the prefetch's start has ended", true, false, true],
    ['both have ended', true, true, false],
  ])('share one download; the file is kept when %s', async (_case, endPrefetch, endWarmUp, kept) => {
    let arrive = () => {};
    const arrived = new Promise<void>((resolve) => {
      arrive = resolve;
    });
    vi.stubGlobal('fetch', async (url: string) => {
      requests.push(url);
      await arrived;
      return new Response(new Blob(['whole file']), { headers: { 'content-type': 'audio/ogg' } });
    });
    fakeClock();
    const prefetchMark = new CancelMark();
    const warmUpMark = new CancelMark();
    background.prefetchAhead(feed, 0, prefetchMark);
    const warmUp = background.runWarmUp([feed[1]], warmUpMark);
    await step(3000); // the warm-up reaches the track while the prefetch is still downloading it
    if (endPrefetch) prefetchMark.cancel();
    if (endWarmUp) warmUpMark.cancel();
    arrive();
    await step(2000);
    await warmUp;
    expect(requests).toEqual(['http://content.test/1.ogg']);
    expect(cache.getMemoryBlob('1') !== undefined).toBe(kept);
    expect((await cache.getCachedBlob('1')) !== undefined).toBe(kept);
  });
});

describe('a fetch ahead that no slide needs any more', () => {
  const feed = [slide('0', 'http://content.test/0.ogg'), slide('1', 'http://content.test/1.ogg'), slide('2', 'http://content.test/2.ogg')];

  it.each([
    ['its start ended and the feed moved far away: aborted at once, nothing kept', 5, true],
    ['its start ended but its slide became the active one: goes on and is kept', 1, false],
  ])('%s', async (_case, newActive, aborted) => {
    const signals: AbortSignal[] = [];
    let arrive = () => {};
    const arrived = new Promise<void>((resolve) => {
      arrive = resolve;
    });
    vi.stubGlobal('fetch', async (url: string, init?: RequestInit) => {
      requests.push(url);
      if (init?.signal) signals.push(init.signal);
      await arrived;
      init?.signal?.throwIfAborted();
      return new Response(new Blob(['whole file']), { headers: { 'content-type': 'audio/ogg' } });
    });
    const far = [...feed, ...Array.from({ length: 5 }, (_, i) => slide(`far${i}`, `http://content.test/far${i}.ogg`))];
    background.setNeededSlides(far, 0);
    const mark = new CancelMark();
    background.prefetchAhead(far, 0, mark);
    await flush();
    expect(requests).toEqual(['http://content.test/1.ogg', 'http://content.test/2.ogg']);
    mark.cancel();
    background.setNeededSlides(far, newActive);
    expect(signals.map((signal) => signal.aborted)).toEqual([aborted, aborted && newActive !== 2]);
    arrive();
    await flush();
    expect(cache.getMemoryBlob('1') !== undefined).toBe(!aborted);
    expect((await cache.getCachedBlob('1')) !== undefined).toBe(!aborted);
  });
});

describe('while the active track starts', () => {
  const feed = [slide('0', 'http://content.test/0.ogg'), slide('1', 'http://content.test/1.ogg')];

  async function settle(): Promise<void> {
    for (let i = 0; i < 20; i += 1) await new Promise((resolve) => setTimeout(resolve, 5));
  }

  it('the fetch ahead waits, and is not made when its start ends meanwhile', async () => {
    const release = background.holdForActiveStart();
    background.prefetchAhead(feed, 0, new CancelMark());
    const left = new CancelMark();
    background.prefetchAhead([feed[1], slide('2', 'http://content.test/2.ogg')], 0, left);
    await settle();
    expect(requests).toEqual([]);
    left.cancel();
    release();
    await settle();
    expect(requests).toEqual(['http://content.test/1.ogg']);
    expect(await cache.getCachedBlob('1')).toBeDefined();
  });

  it.each([
    ['is written once the start has settled', false, true],
    ['is not written when it was dropped meanwhile (it could not be opened)', true, false],
  ])('a kept copy is in memory at once; in the persistent layer it %s', async (_case, dropped, written) => {
    const release = background.holdForActiveStart();
    background.keepBlob('0', new Blob(['whole file']));
    expect(cache.getMemoryBlob('0')).toBeDefined();
    await settle();
    expect(await cache.getCachedBlob('0')).toBeUndefined();
    if (dropped) await background.dropCopy('0');
    release();
    await settle();
    expect((await cache.getCachedBlob('0')) !== undefined).toBe(written);
  });
});
