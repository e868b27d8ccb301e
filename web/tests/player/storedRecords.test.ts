// The records read back from browser storage at start, checked field by
// field: what each reader keeps and what it drops (with a warning).
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LIKED_KEY, PLAY_CONTEXT_KEY, readLikedIds, readPlayContext } from '@/player/playContext';
import { loadUserChannels, USER_CHANNELS_KEY } from '@/library/channels/rules';
import { getLocalPlaylists, LOCAL_LIBRARY_KEY } from '@/library/localLibrary';

let warnings: string[];

beforeEach(() => {
  localStorage.clear();
  warnings = [];
  vi.spyOn(console, 'warn').mockImplementation((...args: unknown[]) => {
    warnings.push(args.map(String).join(' '));
  });
});
afterEach(() => vi.restoreAllMocks());

const good = { id: 't1', title: 'One', artist: 'A', audioUrl: 'https://cdn.test/1.mp3', durationSec: 61, source: 'jamendo' };
const context = (tracks: unknown) => JSON.stringify({ type: 'playlist', id: 'custom', name: 'P', tracks });
const channel = { id: 'user_ch_1', name: 'Mine', label: 'mine', accent: '#16a34a', createdAt: 5 };
const localTrack = { id: 'l1', title: 'x', artist: '', filePath: '/m/x.mp3', audioUrl: 'http://asset.localhost/x.mp3', durationSec: 3, isVideo: false, addedAt: 1 };
const localList = (tracks: unknown[], fields: object = {}) => JSON.stringify([{ id: 'p1', name: 'Disk', createdAt: 2, tracks, ...fields }]);

/** What each reader makes of a stored text: the value it answers, in a comparable form. */
const readers = {
  context: { key: PLAY_CONTEXT_KEY, read: () => readPlayContext() },
  channels: { key: USER_CHANNELS_KEY, read: () => loadUserChannels() },
  library: { key: LOCAL_LIBRARY_KEY, read: () => getLocalPlaylists() },
  liked: { key: LIKED_KEY, read: () => [...readLikedIds()] },
} as const;

describe.each([
  // reader, case, stored text, answer, warnings
  ['context', 'wrong types: the bogus track is dropped, the good one kept', context([{ ...good, id: 'bad', title: 5, audioUrl: {} }, good]), { type: 'playlist', id: 'custom', name: 'P', tracks: [good] }, 1],
  ['context', 'a number where a text belongs and a text where a flag belongs', context([{ ...good, youtubeId: 7 }, { ...good, id: 't2', isVideo: 'yes' }]), { type: 'playlist', id: 'custom', name: 'P', tracks: [] }, 2],
  ['context', 'missing id or address: dropped; missing artist, length and source: read as empty', context([{ title: 'x', audioUrl: 'https://cdn.test/x.mp3' }, { id: 'n' }, { id: 'm', audioUrl: 'yt:abc' }]), { type: 'playlist', id: 'custom', name: 'P', tracks: [{ id: 'm', audioUrl: 'yt:abc', artist: '', durationSec: 0, source: '' }] }, 2],
  ['context', 'extra fields of a track are kept as stored', context([{ ...good, extra: { any: 1 } }]), { type: 'playlist', id: 'custom', name: 'P', tracks: [{ ...good, extra: { any: 1 } }] }, 0],
  ['context', 'an empty list: the players start on their default channel', context([]), { type: 'playlist', id: 'custom', name: 'P', tracks: [] }, 0],
  ['context', 'only unusable tracks: the same as an empty list', context([1, null, 'x']), { type: 'playlist', id: 'custom', name: 'P', tracks: [] }, 3],
  ['context', 'a list whose name is a number', JSON.stringify({ type: 'playlist', id: 'custom', name: 1, tracks: [good] }), null, 1],
  ['context', 'a channel with an empty slug', '{"type":"channel","slug":""}', null, 1],
  ['context', 'invalid JSON', '{"type":"playlist",', null, 1],
  ['channels', 'wrong types: dropped, the good one kept', JSON.stringify([{ ...channel, id: 'c2', label: 5 }, { ...channel, id: 'c3', createdAt: '5' }, channel]), [channel], 2],
  ['channels', 'missing name: dropped; missing label, accent and time: defaults', JSON.stringify([{ id: 'c4' }, { id: 'c5', name: 'Five' }]), [{ id: 'c5', name: 'Five', label: '', accent: '#4f46e5', createdAt: 0 }], 1],
  ['channels', 'extra fields are left out', JSON.stringify([{ ...channel, owner: 'x' }]), [channel], 0],
  ['channels', 'an empty list', '[]', [], 0],
  ['channels', 'invalid JSON', '[{', [], 1],
  ['library', 'wrong types: the bad track and the bad playlist are dropped, the rest kept', JSON.stringify([{ id: 'p0', name: 3, tracks: [] }, { id: 'p1', name: 'Disk', createdAt: 2, tracks: [{ ...localTrack, id: 'l0', durationSec: 'long' }, localTrack] }]), [{ id: 'p1', name: 'Disk', createdAt: 2, tracks: [localTrack] }], 2],
  ['library', 'missing fields: a track without address is dropped; a missing video flag is filled', localList([{ id: 'l2', title: 'y' }, { ...localTrack, id: 'l3', audioUrl: 'http://asset.localhost/v.mp4', isVideo: undefined }]), [{ id: 'p1', name: 'Disk', createdAt: 2, tracks: [{ ...localTrack, id: 'l3', audioUrl: 'http://asset.localhost/v.mp4', isVideo: true }] }], 1],
  ['library', 'extra fields are kept as stored', localList([{ ...localTrack, note: 'n' }], { colour: 'red' }), [{ id: 'p1', name: 'Disk', createdAt: 2, colour: 'red', tracks: [{ ...localTrack, note: 'n' }] }], 0],
  ['library', 'an empty list', '[]', [], 0],
  ['library', 'invalid JSON', '[{"id"', [], 1],
  ['liked', 'wrong types: non-texts dropped, texts kept in order', '["b", 3, null, "a", ""]', ['b', 'a'], 3],
  ['liked', 'an empty list', '[]', [], 0],
  ['liked', 'not a list', '{"a":1}', [], 1],
  ['liked', 'invalid JSON', '["a"', [], 1],
] as const)('stored %s: %s', (reader, _case, text, expected, warned) => {
  it(`reads as expected with ${warned} warning(s)`, () => {
    localStorage.setItem(readers[reader].key, text);
    expect(readers[reader].read()).toEqual(expected);
    expect(warnings).toHaveLength(warned);
    for (const warning of warnings) expect(warning).toContain(readers[reader].key);
  });
});

