// Plain rules of the Channel tab and the publish step over fake operations.
import { describe, expect, test } from 'vitest';
import type { Track } from '@/player/track';
import type { CommunityChannel } from '@/services/community';
import { submitPublish } from '@/library/channels/publish';
import {
  allChannelEntries,
  filterEntries,
  flipLike,
  likeStateOf,
  makeUserChannel,
  pageOf,
  parseUserChannels,
  playCountText,
  readCommunityChannels,
  safeAccent,
} from '@/library/channels/rules';

const community = (id: string, extra: Partial<CommunityChannel> = {}): CommunityChannel => ({
  id,
  name: `Channel ${id}`,
  description: '',
  accent: '#2563eb',
  totalLikes: 0,
  hasLiked: false,
  ...extra,
});

describe('user channels', () => {
  test('a new channel: trimmed name, label from runs of spaces, id from the time in base 36', () => {
    expect(makeUserChannel('  Lo   Fi  Mix ', '', '#0f766e', 1_700_000_000_000)).toEqual({
      id: `user_ch_${(1_700_000_000_000).toString(36)}`,
      name: 'Lo   Fi  Mix',
      label: 'lo-fi-mix',
      accent: '#0f766e',
      createdAt: 1_700_000_000_000,
    });
    expect(makeUserChannel('A', '  my label ', '#4f46e5', 1)?.label).toBe('my label');
    expect(makeUserChannel('   ', 'x', '#4f46e5', 1)).toBeNull();
  });

  test.each([
    ['absent', null, []],
    ['broken text', '{broken', []],
    ['not a list', '{"id":"x"}', []],
  ])('stored text %s reads as no channels', (_name, text, expected) => {
    expect(parseUserChannels(text)).toEqual(expected);
  });

  test('an unreadable entry is dropped, the rest kept; a bad accent becomes the default', () => {
    const text = JSON.stringify([
      { id: 'user_ch_a', name: 'A', label: 'a', accent: 'url(http://tracker.test/)', createdAt: 5 },
      42,
      { id: 'user_ch_b' },
      { id: 'user_ch_c', name: 'C', label: 'c', accent: '#16a34a', createdAt: 6 },
    ]);
    expect(parseUserChannels(text)).toEqual([
      { id: 'user_ch_a', name: 'A', label: 'a', accent: '#4f46e5', createdAt: 5 },
      { id: 'user_ch_c', name: 'C', label: 'c', accent: '#16a34a', createdAt: 6 },
    ]);
  });
});

test.each([
  ['#4f46e5', '#4f46e5'],
  ['#ABCdef', '#ABCdef'],
  ['url(http://tracker.test/)', '#4f46e5'],
  ['#fff', '#4f46e5'],
  ['#4f46e5; background: url(x)', '#4f46e5'],
  [42, '#4f46e5'],
])('accent %s is drawn as %s', (value, expected) => {
  expect(safeAccent(value)).toBe(expected);
});

test.each([
  [0, '0'],
  [999, '999'],
  [1000, '1.0k'],
  [1234, '1.2k'],
  [25_960, '26.0k'],
])('%i plays read "%s"', (count, text) => {
  expect(playCountText(count)).toBe(text);
});

describe('All Channels', () => {
  const builtin = [{ slug: 'background-music', name: 'Background Music', label: 'm/background-music', accent: '#4f46e5' }];

  test('built-in, user, community; a repeated key shows once, as the first; an empty description reads "community channel"', () => {
    const entries = allChannelEntries(
      builtin,
      [{ id: 'user_ch_1', name: 'Mine', label: 'mine', accent: '#db2777', createdAt: 1 }],
      [community('background-music', { name: 'Impostor' }), community('c1', { description: 'Late night' }), community('c2', { accent: 'url(http://tracker.test/)' })],
    );
    expect(entries.map((e) => [e.key, e.name, e.label, e.accent])).toEqual([
      ['background-music', 'Background Music', 'm/background-music', '#4f46e5'],
      ['user_ch_1', 'Mine', 'mine', '#db2777'],
      ['c1', 'Channel c1', 'Late night', '#2563eb'],
      ['c2', 'Channel c2', 'community channel', '#4f46e5'],
    ]);
  });

  test('filter on name or label, lower-cased and not trimmed; 41 matches make three pages; a page beyond the last shows the last', () => {
    const entries = allChannelEntries(builtin, [], [
      ...Array.from({ length: 41 }, (_, i) => community(`m${i}`, { name: `Match ${i}` })),
      community('x', { name: 'Other', description: 'MATCHLESS' }),
    ]);
    expect(filterEntries(entries, 'match')).toHaveLength(42);
    expect(filterEntries(entries, ' match')).toHaveLength(0);
    const matches = filterEntries(entries, 'Match ');
    expect(matches).toHaveLength(41);
    expect(pageOf(matches, 2)).toMatchObject({ page: 2, pages: 3 });
    expect(pageOf(matches, 2).items.map((e) => e.key)).toEqual(['m40']);
    expect(pageOf(matches, 9).page).toBe(2);
    expect(pageOf([], 3)).toEqual({ items: [], page: 0, pages: 0 });
  });
});

describe('likes', () => {
  test.each([
    ['liked with 5', { totalLikes: 5, hasLiked: true }, { totalLikes: 4, hasLiked: false }],
    ['not liked with none', { totalLikes: 0, hasLiked: false }, { totalLikes: 1, hasLiked: true }],
    ['liked with 0 (inconsistent)', { totalLikes: 0, hasLiked: true }, { totalLikes: 0, hasLiked: false }],
  ])('%s flips', (_name, previous, next) => {
    expect(flipLike(previous)).toEqual(next);
  });

  test('a row shows its stats entry, else a community channel of its id, else none', () => {
    const list = [community('c1', { totalLikes: 5, hasLiked: true })];
    expect(likeStateOf('c1', {}, list)).toEqual({ totalLikes: 5, hasLiked: true });
    expect(likeStateOf('c1', { c1: { totalLikes: 7, hasLiked: false } }, list)).toEqual({ totalLikes: 7, hasLiked: false });
    expect(likeStateOf('background-music', {}, list)).toEqual({ totalLikes: 0, hasLiked: false });
  });

  test('a service list: entries without an id left out, members of the wrong type read safely', () => {
    expect(readCommunityChannels([{ name: 'no id' }, { id: 'c1', name: 5, accent: 'red', totalLikes: 'x', hasLiked: 'yes' }])).toEqual([
      { id: 'c1', name: '', description: '', accent: '#4f46e5', totalLikes: 0, hasLiked: false },
    ]);
    expect(readCommunityChannels(null)).toEqual([]);
  });
});

describe('submitPublish', () => {
  const track = (id: string, audioUrl: string, extra: Partial<Track> = {}): Track => ({ id, title: `T ${id}`, artist: 'A', audioUrl, durationSec: 61, source: 'local', ...extra });
  const meta = { name: ' Mix ', accent: '#4f46e5', description: '', genre: 'mixed', mood: '', tags: 'a, b' };
  const own = new Set(['pl-1', 'pl-2']);
  const asset = (path: string, video = false) => `${video ? 'https' : 'http'}://asset.localhost/${encodeURIComponent(path)}`;

  function fakes(refuse: (name: string) => boolean = () => false, cached: Record<string, Blob> = {}) {
    const events: string[] = [];
    const uploads: unknown[][] = [];
    const replaced: [string, string, string][] = [];
    let running = 0;
    return {
      events,
      uploads,
      replaced,
      ops: {
        upload: async (source: Blob | string, name: string, metadata: unknown) => {
          if (running > 0) throw new Error('two uploads at once');
          running++;
          uploads.push([typeof source === 'string' ? source : 'blob', name, metadata]);
          events.push(`upload ${name}`);
          await new Promise((resolve) => setTimeout(resolve, 5));
          running--;
          if (refuse(name)) throw new Error('Upload failed');
          return `https://cdn.test/${name}`;
        },
        readCached: async (id: string) => cached[id],
        storeUrl: async (playlistId: string, trackId: string, url: string) => void events.push(`store ${playlistId} ${trackId} ${url}`),
        publish: async (id: string, sent: unknown) => {
          events.push(`publish ${id} ${JSON.stringify(sent)}`);
        },
        publicChannels: async (uid: string) => {
          events.push(`list ${uid}`);
          return [community('pl-1')];
        },
        replaceUrl: (playlistId: string, trackId: string, url: string) => replaced.push([playlistId, trackId, url]),
      },
    };
  }

  test('own copies upload one after another and their public address is stored; a refused one is left out and the rest goes on', async () => {
    const blob = new File(['x'], 'take two.flac');
    const f = fakes((name) => name === 'first.mp3', { local_b: blob });
    const tracks = [
      track('a', asset('/home/u/.local/share/com.pavix.player/playlists/pl-1/first.mp3'), { thumbnailUrl: 'https://img.test/a.jpg' }),
      track('web', 'https://cdn.test/web.mp3'),
      track('b', 'local:local_b'),
      track('v', asset('/home/u/.local/share/com.pavix.player/playlists/pl-2/clip one.mp4', true)),
    ];
    const result = await submitPublish('pl-1', tracks, meta, 'uid-1', own, f.ops);
    expect(f.uploads).toEqual([
      [tracks[0].audioUrl, 'first.mp3', { title: 'T a', artist: 'A', durationSec: 61, coverUrl: 'https://img.test/a.jpg', sourceTrackId: 'a' }],
      ['blob', 'take two.flac', { title: 'T b', artist: 'A', durationSec: 61, coverUrl: undefined, sourceTrackId: 'b' }],
      [tracks[3].audioUrl, 'clip one.mp4', expect.objectContaining({ sourceTrackId: 'v' })],
    ]);
    expect(f.events).toEqual([
      'upload first.mp3',
      'upload take two.flac',
      'store pl-1 b https://cdn.test/take two.flac',
      'upload clip one.mp4',
      'store pl-1 v https://cdn.test/clip one.mp4',
      `publish pl-1 ${JSON.stringify(meta)}`,
      'list uid-1',
    ]);
    expect(f.replaced).toEqual([
      ['pl-1', 'b', 'https://cdn.test/take two.flac'],
      ['pl-1', 'v', 'https://cdn.test/clip one.mp4'],
    ]);
    expect(result.leftOut.map((t) => t.id)).toEqual(['a']);
    expect(result.channels.map((c) => c.id)).toEqual(['pl-1']);
  });

  test.each([
    ['a file outside the playlists folder', asset('/home/u/.ssh/id_rsa')],
    ['a way out of the folder', asset('/home/u/.local/share/com.pavix.player/playlists/pl-1/../../../../.ssh/id_rsa')],
    ['a folder of someone else\'s playlist', asset('/home/u/.local/share/com.pavix.player/playlists/pl-other/a.mp3')],
    ['a relative path', asset('playlists/pl-1/a.mp3')],
    ['an empty piece', asset('/home/u//playlists/pl-1/a.mp3')],
    ['a broken escape', 'http://asset.localhost/%E0%A4%A'],
    ['the "asset:" scheme', 'asset://localhost/home/u/.local/share/com.pavix.player/playlists/pl-1/a.mp3'],
    ['a cached track this profile does not hold', 'local:local_gone'],
    ['an empty cache id', 'local:'],
  ])('%s is never read: left out, nothing uploaded', async (_, audioUrl) => {
    const f = fakes();
    const result = await submitPublish('pl-1', [track('x', audioUrl)], meta, 'uid-1', own, f.ops);
    expect(f.uploads.filter(([source]) => source !== 'blob')).toEqual([]);
    expect(f.events.filter((e) => e.startsWith('upload') || e.startsWith('store'))).toEqual([]);
    expect(result.leftOut.map((t) => t.id)).toEqual(['x']);
  });

  test('without local tracks no upload is made and nothing is left out', async () => {
    const f = fakes();
    const result = await submitPublish('pl-1', [track('web', 'https://cdn.test/web.mp3'), track('yt', 'yt:abc')], meta, 'uid-1', own, f.ops);
    expect(f.uploads).toEqual([]);
    expect(f.events).toEqual([`publish pl-1 ${JSON.stringify(meta)}`, 'list uid-1']);
    expect(result.leftOut).toEqual([]);
  });

  test('a refused publish propagates and asks for no list', async () => {
    const f = fakes();
    f.ops.publish = async () => {
      throw new Error('nope');
    };
    await expect(submitPublish('pl-1', [], meta, 'uid-1', own, f.ops)).rejects.toThrow('nope');
    expect(f.events).toEqual([]);
  });

  test('an upload whose address cannot be stored is left out', async () => {
    const f = fakes(() => false, { local_b: new Blob(['x']) });
    f.ops.storeUrl = async () => {
      throw new Error('Failed to update track');
    };
    const result = await submitPublish('pl-1', [track('b', 'local:local_b')], meta, 'uid-1', own, f.ops);
    expect(f.uploads.map(([, name]) => name)).toEqual(['b.mp3']);
    expect(result.leftOut.map((t) => t.id)).toEqual(['b']);
    expect(f.replaced).toEqual([]);
  });
});
