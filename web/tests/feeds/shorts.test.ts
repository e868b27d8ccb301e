// The Shorts feed's plain rules: view counts, the embed's address and
// messages, and paging through the trending list with fake timers.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TrendingItem } from '@/services/ai';
import {
  commandMessage,
  formatViewCount,
  isEndMessage,
  SAVED_KEY,
  seenKey,
  shortsEmbedUrl,
  thumbnailUrl,
  toggleSaved,
  watchPageUrl,
  writeSeenIds,
} from '@/feeds/shorts/shortsModel';
import { RETRY_PAUSE_MS, ShortsPaging } from '@/feeds/shorts/shortsPaging';

describe('view counts', () => {
  it.each([
    [950, '950'],
    [1500, '2K'],
    [999_999, '1000K'],
    [1_000_000, '1.0M'],
    [1_250_000, '1.3M'],
    ['12,345', '12K'],
    ['1.2 triệu lượt xem', '12'],
    [0, ''],
    ['no digits', ''],
    ['', ''],
    [-5, ''],
  ])('%s shows as "%s"', (value, expected) => {
    expect(formatViewCount(value)).toBe(expected);
  });
});

describe('the embed', () => {
  it('is addressed on the no-cookie host with its parameters in order and the origin encoded', () => {
    expect(shortsEmbedUrl('https://www.youtube-nocookie.com', 'abc_12', 'http://localhost:3001')).toBe(
      'https://www.youtube-nocookie.com/embed/abc_12?autoplay=1&mute=1&controls=1&playsinline=1&rel=0&modestbranding=1&enablejsapi=1&origin=http%3A%2F%2Flocalhost%3A3001',
    );
    expect(thumbnailUrl('https://i.ytimg.com', 'abc')).toBe('https://i.ytimg.com/vi/abc/hqdefault.jpg');
    expect(JSON.parse(commandMessage('loadVideoById', ['abc', 0]))).toEqual({ event: 'command', func: 'loadVideoById', args: ['abc', 0] });
    expect(JSON.parse(commandMessage('playVideo'))).toEqual({ event: 'command', func: 'playVideo', args: [] });
  });

  it.each([
    [{ event: 'infoDelivery', info: { playerState: 0 } }, true],
    [{ event: 'onStateChange', info: 0 }, true],
    [{ event: 'infoDelivery', info: { playerState: 1 } }, false],
    [{ event: 'onStateChange', info: 2 }, false],
    [{ event: 'infoDelivery', info: null }, false],
    [{ event: 'onReady' }, false],
  ])('%j is an end: %s', (message, expected) => {
    expect(isEndMessage(JSON.stringify(message))).toBe(expected);
  });

  it.each([
    ['https://www.youtube.com/watch?v=abc', 'https://www.youtube.com/watch?v=abc'],
    ['javascript:alert(1)', 'https://www.youtube.com/watch?v=a%26b'],
    ['', 'https://www.youtube.com/watch?v=a%26b'],
  ])('links %j as %s', (youtubeUrl, expected) => {
    expect(watchPageUrl({ youtube_id: youtubeUrl.startsWith('https') ? 'abc' : 'a&b', youtube_url: youtubeUrl }, 'https://www.youtube.com')).toBe(expected);
  });

  it('ignores unparsable messages', () => {
    expect(isEndMessage('{oops')).toBe(false);
    expect(isEndMessage(42)).toBe(false);
  });
});

describe('stored lists', () => {
  beforeEach(() => localStorage.clear());

  it('write the last 2,000 seen ids of a language', () => {
    const ids = Array.from({ length: 2001 }, (_, i) => `v${i}`);
    writeSeenIds('en', ids);
    const stored = JSON.parse(localStorage.getItem(seenKey('en')) ?? '[]') as string[];
    expect(stored).toHaveLength(2000);
    expect(stored[0]).toBe('v1');
    expect(localStorage.getItem(seenKey('vi'))).toBeNull();
  });

  it('toggle a bookmark and store the whole set', () => {
    const saved = toggleSaved(toggleSaved(new Set(['a']), 'b'), 'a');
    expect([...saved]).toEqual(['b']);
    expect(JSON.parse(localStorage.getItem(SAVED_KEY) ?? '')).toEqual(['b']);
  });
});

const item = (id: string): TrendingItem => ({
  youtube_id: id,
  title: `Title ${id}`,
  channel: 'Channel',
  duration_sec: 60,
  thumbnail: '',
  view_count: 1,
  source_tag: 'tag',
  youtube_url: `https://www.youtube.com/watch?v=${id}`,
});
const page = (prefix: string, count = 30) => ({ items: Array.from({ length: count }, (_, i) => item(`${prefix}${i}`)) });

/** A trending service whose answers the test releases one by one. */
function service() {
  const calls: { language: string; offset: number; resolve: (answer: unknown) => void; reject: (error: unknown) => void }[] = [];
  const fetchPage = vi.fn(
    (language: string, offset: number) =>
      new Promise<unknown>((resolve, reject) => {
        calls.push({ language, offset, resolve, reject });
      }),
  );
  return { calls, fetchPage };
}

const settle = () => vi.advanceTimersByTimeAsync(0);

describe('paging', () => {
  beforeEach(() => {
    localStorage.clear();
    vi.useFakeTimers();
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('leaves seen videos out, and starts a language over when a whole page was seen', async () => {
    localStorage.setItem(seenKey('vi'), JSON.stringify([...page('a').items.slice(0, 28).map((i) => i.youtube_id), ...page('b').items.map((i) => i.youtube_id)]));
    const { calls, fetchPage } = service();
    const paging = new ShortsPaging(fetchPage);
    paging.start('vi');
    expect(paging.getSnapshot()).toMatchObject({ loading: true, items: [] });
    calls[0].resolve(page('a'));
    await settle();
    expect(paging.getSnapshot().items.map((i) => i.youtube_id)).toEqual(['a28', 'a29']);
    expect(paging.getSnapshot().loading).toBe(false);

    paging.loadMore();
    expect(calls[1]).toMatchObject({ language: 'vi', offset: 30 });
    calls[1].resolve(page('b'));
    await settle();
    expect(paging.getSnapshot().items).toHaveLength(32);
    expect(localStorage.getItem(seenKey('vi'))).toBeNull();
  });

  it('an empty answer adds nothing but the next request asks for the following offset; items or data', async () => {
    const { calls, fetchPage } = service();
    const paging = new ShortsPaging(fetchPage);
    paging.start('en');
    calls[0].resolve({ items: [] });
    await settle();
    expect(paging.getSnapshot()).toMatchObject({ items: [], loading: false });
    paging.start('en');
    calls[1].resolve({ data: page('d', 3).items });
    await settle();
    expect(paging.getSnapshot().items.map((i) => i.youtube_id)).toEqual(['d0', 'd1', 'd2']);
    paging.loadMore();
    calls[2].resolve({ neither: true });
    await settle();
    vi.advanceTimersByTime(RETRY_PAUSE_MS);
    paging.loadMore();
    expect(calls.map((c) => c.offset)).toEqual([0, 0, 30, 60]);
  });

  it('drops a request asked for while another is in flight', async () => {
    const { calls, fetchPage } = service();
    const paging = new ShortsPaging(fetchPage);
    paging.start('vi');
    paging.loadMore();
    paging.loadMore();
    expect(calls).toHaveLength(1);
    calls[0].resolve(page('a'));
    await settle();
    paging.loadMore();
    expect(calls).toHaveLength(2);
  });

  it('after a fruitless further page waits 5 s, and after three in a row waits for the active slide to change', async () => {
    const { calls, fetchPage } = service();
    const paging = new ShortsPaging(fetchPage);
    paging.start('vi');
    calls[0].resolve(page('a'));
    await settle();
    paging.watched('a29');

    paging.loadMore();
    calls[1].reject(new Error('HTTP 500'));
    await settle();
    expect(console.error).toHaveBeenCalledWith('[YoutubeShortsFeed] fetch error:', expect.any(Error));
    paging.loadMore(); // the pager asks again at once: held back
    expect(calls).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(RETRY_PAUSE_MS - 1);
    expect(calls).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls).toHaveLength(3);
    calls[2].resolve({ items: [] });
    await settle();
    paging.loadMore();
    await vi.advanceTimersByTimeAsync(RETRY_PAUSE_MS);
    expect(calls).toHaveLength(4);
    calls[3].reject(new Error('HTTP 502'));
    await settle();
    paging.loadMore();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(calls).toHaveLength(4);

    paging.watched('a28');
    paging.loadMore();
    expect(calls).toHaveLength(5);
    expect(calls.map((c) => c.offset)).toEqual([0, 30, 30, 60, 60]);
  });

  it('drops an answer for a language no longer chosen; the new language follows when it ends', async () => {
    const { calls, fetchPage } = service();
    const paging = new ShortsPaging(fetchPage);
    paging.start('vi');
    paging.start('en');
    expect(calls).toHaveLength(1);
    calls[0].resolve(page('vi-'));
    await settle();
    expect(paging.getSnapshot()).toMatchObject({ language: 'en', items: [], loading: true });
    expect(calls[1]).toMatchObject({ language: 'en', offset: 0 });
    calls[1].resolve(page('en-', 2));
    await settle();
    expect(paging.getSnapshot()).toMatchObject({ language: 'en', loading: false });
    expect(paging.getSnapshot().items.map((i) => i.youtube_id)).toEqual(['en-0', 'en-1']);
  });

  it('keeps a seen list per language', async () => {
    const { calls, fetchPage } = service();
    const paging = new ShortsPaging(fetchPage);
    paging.start('vi');
    paging.watched('shared');
    paging.watched('shared');
    paging.watched('');
    calls[0].resolve({ items: [] });
    await settle();
    paging.start('en');
    calls[1].resolve({ items: [item('shared'), item('other')] });
    await settle();
    expect(paging.getSnapshot().items.map((i) => i.youtube_id)).toEqual(['shared', 'other']);
    expect(JSON.parse(localStorage.getItem(seenKey('vi')) ?? '')).toEqual(['shared']);
  });
});
