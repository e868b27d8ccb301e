import { describe, expect, test } from 'vitest';
import {
  compactCount,
  downloadLabel,
  formatElapsed,
  keepInViewScrollTop,
  listSlides,
  needsGrowth,
  nextListTracks,
  nextSlideIndex,
  orderTrackList,
  shareTitle,
  slideKey,
  toggledIds,
} from '@/player/feed/queue';
import { errorText, savedIdsOf, trackForPlaylist, withEmbedIds } from '@/player/feed/cloudPlaylists';
import type { Track } from '@/player/track';

const numbers = (n: number) => Array.from({ length: n }, (_, i) => i + 1);
const reverse = <T,>(list: readonly T[]) => list.slice().reverse();

describe('order of a played list', () => {
  test.each([
    { start: 3, expected: [...numbers(40).slice(3), 1, 2, 3] },
    { start: 0, expected: numbers(40) },
    { start: 40, expected: numbers(40) },
    { start: -1, expected: numbers(40) },
  ])('rotation from start index $start', ({ start, expected }) => {
    expect(orderTrackList(numbers(40), start, false)).toEqual(expected);
  });

  test('shuffle keeps the chosen track first and shuffles only the rest', () => {
    const ordered = orderTrackList(numbers(40), 3, true, reverse);
    expect(ordered[0]).toBe(4);
    expect(ordered.slice(1)).toEqual(reverse([...numbers(40).slice(4), 1, 2, 3]));
    const random = orderTrackList(numbers(40), 3, true);
    expect(random[0]).toBe(4);
    expect(random.slice().sort((a, b) => a - b)).toEqual(numbers(40));
  });

  test('the input list is left unchanged; empty and single lists pass through', () => {
    const input = numbers(5);
    orderTrackList(input, 2, true);
    expect(input).toEqual(numbers(5));
    expect(orderTrackList([], 0, true)).toEqual([]);
    expect(orderTrackList([7], 0, true)).toEqual([7]);
  });
});

describe('growth of a list', () => {
  test('40 tracks from start index 3: 30 slides, then 34-40 and 1-3 five at a time, then nothing', () => {
    const queue = orderTrackList(numbers(40), 3, false);
    let shown = queue.slice(0, 30);
    expect(shown[0]).toBe(4);
    expect(shown.at(-1)).toBe(33);
    const steps: number[][] = [];
    for (let guard = 0; guard < 10; guard++) {
      const more = nextListTracks(queue, shown.length);
      if (more.length === 0) break;
      steps.push(more);
      shown = [...shown, ...more];
    }
    expect(steps).toEqual([[34, 35, 36, 37, 38], [39, 40, 1, 2, 3]]);
    expect(shown).toEqual(queue);
  });

  test.each([
    { active: 4, count: 8, grows: false },
    { active: 5, count: 8, grows: true },
    { active: 10, count: 13, grows: true },
    { active: 9, count: 13, grows: false },
    { active: 0, count: 0, grows: false },
    { active: 0, count: 2, grows: true },
  ])('active $active of $count grows: $grows', ({ active, count, grows }) => {
    expect(needsGrowth(active, count)).toBe(grows);
  });

  test.each([
    { active: 0, count: 8, next: 1 },
    { active: 7, count: 8, next: 0 },
    { active: 39, count: 40, next: 0 },
    { active: 0, count: 1, next: 0 },
  ])('advance from $active of $count goes to $next', ({ active, count, next }) => {
    expect(nextSlideIndex(active, count)).toBe(next);
  });
});

describe('list slides', () => {
  const local = (audioUrl: string, fields: Partial<Track> = {}): Track => ({ id: 'x', artist: '', audioUrl, durationSec: 0, source: 'local', ...fields });
  test.each([
    { track: local('asset:/home/u/Videos/clip.MP4'), isVideo: true },
    { track: local('asset:/home/u/clips.mov/song.mp3'), isVideo: true },
    { track: local('asset:/home/u/song.mp3'), isVideo: false },
    { track: local('https://cdn/x.mp4', { source: 'jamendo' }), isVideo: false },
    { track: local('', { source: 'tiktok', isVideo: true, tiktokId: '7' }), isVideo: true },
    { track: local('asset:/a.mp4', { isVideo: false }), isVideo: false },
  ])('isVideo of $track.audioUrl', ({ track, isVideo }) => {
    const [slide] = listSlides([track]);
    expect(slide.isVideo).toBe(isVideo);
    expect(slide.channelSlug).toBe('playlist');
  });

  test('a reel flag only with a Facebook id and an "fbreel:" URL; unknown fields dropped', () => {
    const [reel, plain] = listSlides([
      { id: 'fb_1', artist: '', audioUrl: 'fbreel:1', durationSec: 0, source: 'facebook', facebookId: '1', topicSlug: 'x' },
      { id: 'fb_2', artist: '', audioUrl: 'fb:2', durationSec: 0, source: 'facebook', facebookId: '2', facebookIsReel: true },
    ]);
    expect(reel.facebookIsReel).toBe(true);
    expect('topicSlug' in reel).toBe(false);
    expect('facebookIsReel' in plain).toBe(false);
  });

  test('keys tell repeated tracks apart', () => {
    expect(slideKey({ channelSlug: 'playlist', id: '42' }, 3)).toBe('playlist-42-3');
  });
});

describe('card texts', () => {
  test.each([
    [0, '0'], [1, '1'], [999, '999'], [1000, '1K'], [1500, '1.5K'], [12345, '12.3K'],
  ])('compact(%i) = %s', (n, text) => {
    expect(compactCount(n)).toBe(text);
  });

  test.each([
    [0, ''], [0.9, '0:00'], [9.99, '0:09'], [65, '1:05'], [600, '10:00'],
  ])('elapsed %f = "%s"', (seconds, text) => {
    expect(formatElapsed(seconds)).toBe(text);
  });

  test('download label', () => {
    expect(downloadLabel(0)).toBe('⬇ 0%');
    expect(downloadLabel(99)).toBe('⬇ 99%');
    expect(downloadLabel(100)).toBe('✓');
  });

  test('share title', () => {
    expect(shareTitle({ title: 'Song', artist: 'Band' })).toBe('Song — Band');
    expect(shareTitle({ title: '', artist: 'Band' })).toBe('Zelmor Music');
    expect(shareTitle({ artist: '' })).toBe('Zelmor Music');
    // Without an artist the title stands alone, never "Song — undefined" or "Song — ".
    for (const artist of [undefined, '']) expect(shareTitle({ title: 'Song', artist } as never)).toBe('Song');
  });

  test('like toggle adds at the end and removes wherever it is', () => {
    expect(toggledIds(['a', 'b'], 'c')).toEqual(['a', 'b', 'c']);
    expect(toggledIds(['a', 'b', 'c'], 'b')).toEqual(['a', 'c']);
  });
});

describe('keep the active up-next button in view', () => {
  test.each([
    { scrollTop: 0, item: [0, 30], expected: null },
    { scrollTop: 0, item: [150, 180], expected: 180 - 156 + 4 },
    { scrollTop: 100, item: [60, 90], expected: 56 },
    { scrollTop: 100, item: [120, 150], expected: null },
  ])('scrollTop $scrollTop, item $item', ({ scrollTop, item, expected }) => {
    expect(keepInViewScrollTop(scrollTop, 156, item[0], item[1])).toBe(expected);
  });
});

describe('cloud playlists as the feed keeps them', () => {
  test('embed ids derived where missing; saved ids of every track', () => {
    const list = withEmbedIds([
      { id: 'p1', name: 'A', tracks: [{ id: 'yt_1', artist: '', audioUrl: 'yt:1', durationSec: 0, source: 'youtube' }] },
      { id: 'p2', name: 'B', tracks: [{ id: 'r', artist: '', audioUrl: 'fbreel:9', durationSec: 0, source: 'facebook' }] },
    ]);
    expect(list[0].tracks[0].youtubeId).toBe('1');
    expect(list[1].tracks[0]).toMatchObject({ facebookId: '9', facebookIsReel: true });
    expect([...savedIdsOf(list)]).toEqual(['yt_1', 'r']);
  });

  test('the saved track carries only its seven fields', () => {
    const saved = trackForPlaylist({ id: '1', title: 'T', artist: 'A', audioUrl: 'u', durationSec: 3, source: 'jamendo', thumbnailUrl: 'c', topicSlug: 'x', youtubeId: 'y' });
    expect(saved).toEqual({ id: '1', title: 'T', artist: 'A', audioUrl: 'u', durationSec: 3, source: 'jamendo', thumbnailUrl: 'c' });
  });

  test('error texts fall back when a failure has no message', () => {
    expect(errorText(new Error('Not authenticated'), 'Failed to save track')).toBe('Not authenticated');
    expect(errorText(new Error(''), 'Failed to save track')).toBe('Failed to save track');
    expect(errorText(undefined, 'Failed to load playlists')).toBe('Failed to load playlists');
  });
});
