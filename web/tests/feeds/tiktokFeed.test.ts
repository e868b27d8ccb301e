// The TikTok video feed's plain rules: channel items, the unseen-first pick,
// the seen list and the prefetch cache.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  feedItemsFromChannelFile,
  loadChannelItems,
  markSeen,
  pickFeed,
  SEEN_KEY,
  withSeen,
  type FeedVideoItem,
} from '@/feeds/tiktok/feedItems';
import { feedItemTrack } from '@/feeds/tiktok/saveTrack';
import { VideoPrefetchCache } from '@/feeds/tiktok/videoStore';

const channel = { slug: 'beat-lab', name: 'Beat Lab' };

function items(count: number): FeedVideoItem[] {
  return Array.from({ length: count }, (_, i) => ({
    id: String(7_000_000_000_000_000_000n + BigInt(i)),
    channelSlug: 'beat-lab',
    channelName: 'Beat Lab',
    coverUrl: '',
    videoUrl: `https://media.example/tiktok/beat-lab/${i}.mp4`,
    caption: `caption ${i}`,
  }));
}

describe('channel items', () => {
  it('keep only items with a video, with the table name and empty texts for null covers and captions', () => {
    const body = {
      slug: 'beat-lab',
      name: 'File name, not shown',
      items: [
        { id: '1', coverUrl: 'https://img/1', videoUrl: 'https://v/1.mp4', hasVideo: true, caption: 'one' },
        { id: '2', coverUrl: null, videoUrl: 'https://v/2.mp4', hasVideo: true, caption: 'two', coverError: 'gone' },
        { id: '3', coverUrl: 'https://img/3', videoUrl: 'https://v/3.mp4', hasVideo: false, caption: 'three' },
        { id: '4', coverUrl: 'https://img/4', videoUrl: '', hasVideo: true, caption: 'four' },
        { id: '5', coverUrl: 'https://img/5', videoUrl: 'https://v/5.mp4', hasVideo: true },
      ],
    };
    expect(feedItemsFromChannelFile(body, channel)).toEqual([
      { id: '1', channelSlug: 'beat-lab', channelName: 'Beat Lab', coverUrl: 'https://img/1', videoUrl: 'https://v/1.mp4', caption: 'one' },
      { id: '2', channelSlug: 'beat-lab', channelName: 'Beat Lab', coverUrl: '', videoUrl: 'https://v/2.mp4', caption: 'two' },
      { id: '5', channelSlug: 'beat-lab', channelName: 'Beat Lab', coverUrl: 'https://img/5', videoUrl: 'https://v/5.mp4', caption: '' },
    ]);
    expect(feedItemsFromChannelFile('not a file', channel)).toEqual([]);
  });

  it('load in table order, skipping files that fail, answer an error status or are not JSON', async () => {
    const channels = ['a', 'missing', 'broken', 'garbled', 'b'].map((slug) => ({ slug, name: slug.toUpperCase() }));
    const doFetch = vi.fn(async (input: RequestInfo | URL) => {
      const slug = String(input).replace('/data/channels/', '').replace('.json', '');
      if (slug === 'missing') return new Response('', { status: 404 });
      if (slug === 'broken') throw new TypeError('network');
      if (slug === 'garbled') return new Response('{not json');
      return Response.json({ items: [{ id: slug, coverUrl: null, videoUrl: `https://v/${slug}.mp4`, hasVideo: true, caption: slug }] });
    });
    const loaded = await loadChannelItems(channels, doFetch as typeof fetch);
    expect(loaded.map((item) => [item.id, item.channelName])).toEqual([['a', 'A'], ['b', 'B']]);
    expect(doFetch.mock.calls.map(([url]) => url)).toEqual(channels.map(({ slug }) => `/data/channels/${slug}.json`));
  });
});

describe('the unseen-first pick', () => {
  const all = items(795);
  it.each([
    { unseen: 10, expected: 10 },
    { unseen: 9, expected: 795 },
    { unseen: 0, expected: 795 },
    { unseen: 795, expected: 795 },
  ])('$unseen unseen of 795 give a feed of $expected', ({ unseen, expected }) => {
    const seen = new Set(all.slice(unseen).map((item) => item.id));
    const feed = pickFeed(all, seen);
    expect(feed).toHaveLength(expected);
    const pool = unseen >= 10 ? all.slice(0, unseen) : all;
    expect(new Set(feed.map((item) => item.id))).toEqual(new Set(pool.map((item) => item.id)));
  });

  it('shuffles Fisher-Yates from the last position down', () => {
    const random = vi.spyOn(Math, 'random').mockReturnValue(0);
    // j = 0 each time: the first item travels to the end, one step per swap.
    expect(pickFeed(items(4), new Set()).map((item) => item.caption)).toEqual(['caption 1', 'caption 2', 'caption 3', 'caption 0']);
    random.mockRestore();
  });
});

describe('the seen list', () => {
  beforeEach(() => localStorage.clear());

  it('keeps the last 2,000 ids, and an id seen again keeps its place', () => {
    const full = Array.from({ length: 2000 }, (_, i) => `id-${i}`);
    expect(withSeen(full, 'id-5')).toEqual(full);
    const grown = withSeen(full, 'new');
    expect(grown).toHaveLength(2000);
    expect(grown[0]).toBe('id-1');
    expect(grown.at(-1)).toBe('new');
    expect(withSeen(['a', 'b', 'c'], 'a')).toEqual(['a', 'b', 'c']);
  });

  it('reads storage again on every mark and survives an unreadable value', () => {
    localStorage.setItem(SEEN_KEY, '{broken');
    markSeen('x');
    localStorage.setItem(SEEN_KEY, JSON.stringify(['other-tab', 'x']));
    markSeen('y');
    expect(JSON.parse(localStorage.getItem(SEEN_KEY) ?? '')).toEqual(['other-tab', 'x', 'y']);
  });
});

it('saves an item as a silent TikTok video track', () => {
  const [item] = items(1);
  expect(feedItemTrack({ ...item, coverUrl: 'https://img/c' })).toEqual({
    id: item.id,
    title: 'caption 0',
    artist: 'Beat Lab',
    audioUrl: '',
    durationSec: 0,
    source: 'tiktok',
    thumbnailUrl: 'https://img/c',
    tiktokId: item.id,
    isVideo: true,
  });
  expect(feedItemTrack({ ...item, caption: '' }).title).toBe('Beat Lab');
});

describe('the prefetch cache', () => {
  function cache() {
    let made = 0;
    const revoked: string[] = [];
    const fetched: string[] = [];
    const releases: (() => void)[] = [];
    const store = new VideoPrefetchCache({
      fetch: (async (input: RequestInfo | URL) => {
        fetched.push(String(input));
        if (String(input).includes('fail')) return new Response('', { status: 500 });
        if (String(input).includes('slow')) await new Promise<void>((resolve) => releases.push(resolve));
        return new Response(new Blob(['video']));
      }) as typeof fetch,
      createObjectURL: () => `blob:${++made}`,
      revokeObjectURL: (url) => revoked.push(url),
    });
    return { store, revoked, fetched, releases };
  }

  it('the ninth download drops and revokes the first stored', async () => {
    const { store, revoked } = cache();
    for (let i = 1; i <= 9; i++) await store.prefetch(`v${i}`);
    expect([...store.entries.keys()]).toEqual(['v2', 'v3', 'v4', 'v5', 'v6', 'v7', 'v8', 'v9']);
    expect(revoked).toEqual(['blob:1']);
    expect(store.liveObjectUrls()).toBe(8);
  });

  it('never revokes the source the element plays: it goes once the element leaves it', async () => {
    const { store, revoked } = cache();
    await store.prefetch('v1');
    store.use(store.sourceFor('v1'));
    for (let i = 2; i <= 9; i++) await store.prefetch(`v${i}`);
    expect(store.entries.has('v1')).toBe(false);
    expect(revoked).toEqual([]);
    expect(store.liveObjectUrls()).toBe(9);
    store.use(store.sourceFor('v2'));
    expect(revoked).toEqual(['blob:1']);
    expect(store.liveObjectUrls()).toBe(8);
  });

  it('downloads a URL once while under way, stores nothing for a failure and never refreshes an entry', async () => {
    const { store, fetched, releases } = cache();
    const first = store.prefetch('slow');
    void store.prefetch('slow');
    expect(store.underWay.has('slow')).toBe(true);
    releases.forEach((release) => release());
    await first;
    await store.prefetch('slow');
    await store.prefetch('fail');
    expect(fetched).toEqual(['slow', 'fail']);
    expect(store.underWay.size).toBe(0);
    expect(store.sourceFor('slow')).toBe('blob:1');
    expect(store.sourceFor('fail')).toBe('fail');
  });
});
