import { afterEach, describe, expect, test } from 'vitest';
import { loadShorts, shortsItems, shortsTrack, trendingUrl } from '@/library/touch/shorts';
import { loadTiktokMusic, pickTiktokMusic, TIKTOK_SEEN_KEY, TIKTOK_SLUGS, tiktokTracks } from '@/library/touch/tiktokMusic';
import type { Track } from '@/player/track';

afterEach(() => localStorage.clear());

const track = (id: string): Track => ({ id, title: id, artist: '', audioUrl: '', durationSec: 0, source: 'tiktok' });

describe('Shorts list', () => {
  test('asks for 40 trending videos of the language from the first', () => {
    expect(trendingUrl('http://127.0.0.1:9/', 'en')).toBe('http://127.0.0.1:9/api/v1/trending/music?lang=en&limit=40&offset=0');
  });

  test('makes each item a YouTube track; members of the wrong type read as absent', () => {
    const items = shortsItems({
      items: [
        { youtube_id: 'abc', title: 'T', channel: 'C', duration_sec: 61, thumbnail: 'http://img/abc.jpg', view_count: '12' },
        { youtube_id: 7, title: 'no id' },
        { youtube_id: 'def', title: { html: '<b>x</b>' }, channel: null, duration_sec: '9' },
        null,
      ],
    });
    expect(items.map(shortsTrack)).toEqual([
      { id: 'yt_abc', title: 'T', artist: 'C', audioUrl: 'yt:abc', durationSec: 61, source: 'youtube', thumbnailUrl: 'http://img/abc.jpg', youtubeId: 'abc' },
      { id: 'yt_def', title: '', artist: '', audioUrl: 'yt:def', durationSec: 0, source: 'youtube', thumbnailUrl: '', youtubeId: 'def' },
    ]);
  });

  test.each([
    { name: 'no items member', answer: () => new Response('{"data":[]}') },
    { name: 'not JSON', answer: () => new Response('<html>') },
    { name: 'network failure', answer: () => Promise.reject(new TypeError('Failed to fetch')) },
  ])('$name gives the empty list', async ({ answer }) => {
    expect(await loadShorts('vi', (() => answer()) as unknown as typeof fetch)).toEqual([]);
  });
});

describe('TikTok Music pick', () => {
  test('catalog entries become TikTok tracks with the cover as thumbnail', () => {
    expect(tiktokTracks({ tracks: [{ id: 'a', audioUrl: 'http://x/a.mp3', coverUrl: 'http://x/a.jpg', licenseUrl: 'l' }, { title: 'no id' }] })).toEqual([
      { id: 'a', title: '', artist: '', audioUrl: 'http://x/a.mp3', durationSec: 0, source: 'tiktok', thumbnailUrl: 'http://x/a.jpg' },
    ]);
  });

  test('seen tracks are left out while at least 20 others stay; at most 80 are kept', () => {
    const all = Array.from({ length: 200 }, (_, i) => track(`t${i}`));
    const seen = new Set(all.slice(0, 150).map((t) => t.id));
    const pick = pickTiktokMusic(all, seen);
    expect(pick.forgetSeen).toBe(false);
    expect(pick.tracks).toHaveLength(50);
    expect(pick.tracks.every((t) => !seen.has(t.id))).toBe(true);
  });

  test('a seen key holding all ids but 10 is removed and 80 come from all tracks', async () => {
    const perSlug = 40;
    const bodies = new Map(
      TIKTOK_SLUGS.map((slug) => [`/data/music/${slug}.json`, { tracks: Array.from({ length: perSlug }, (_, i) => ({ id: `${slug}-${i}` })) }]),
    );
    const ids = [...bodies.values()].flatMap((body) => body.tracks.map((t) => t.id));
    localStorage.setItem(TIKTOK_SEEN_KEY, JSON.stringify(ids.slice(10)));
    const fetchCatalog = (async (url: string) => new Response(JSON.stringify(bodies.get(url)))) as unknown as typeof fetch;
    const picked = await loadTiktokMusic(fetchCatalog);
    expect(picked).toHaveLength(80);
    expect(new Set(picked.map((t) => t.id)).size).toBe(80);
    expect(picked.some((t) => ids.slice(10).includes(t.id))).toBe(true);
    expect(localStorage.getItem(TIKTOK_SEEN_KEY)).toBeNull();
  });

  test('a failing catalog is skipped; all failing gives nothing and keeps the seen key', async () => {
    localStorage.setItem(TIKTOK_SEEN_KEY, '["x"]');
    const oneGood = (async (url: string) =>
      url.includes('rap-tiktok') ? new Response(JSON.stringify({ tracks: [{ id: 'r1' }, { id: 'r2' }] })) : new Response('', { status: 500 })) as unknown as typeof fetch;
    expect((await loadTiktokMusic(oneGood)).map((t) => t.id).sort()).toEqual(['r1', 'r2']);
    localStorage.setItem(TIKTOK_SEEN_KEY, '["x"]');
    const none = (async () => Promise.reject(new TypeError('offline'))) as unknown as typeof fetch;
    expect(await loadTiktokMusic(none)).toEqual([]);
    expect(localStorage.getItem(TIKTOK_SEEN_KEY)).toBe('["x"]');
  });
});
