import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  readLikedIds,
  readPlayContext,
  readShuffleFlag,
  savePlayContext,
  storeLikedIds,
  storeShuffleFlag,
} from '@/player/playContext';
import type { Track } from '@/player/track';

const track = (id: string): Track => ({ id, title: `t${id}`, artist: '', audioUrl: `yt:${id}`, durationSec: 0, source: 'youtube', youtubeId: id });

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

function failStorage() {
  for (const method of ['getItem', 'setItem', 'removeItem'] as const) {
    vi.spyOn(Storage.prototype, method).mockImplementation(() => {
      throw new Error('denied');
    });
  }
}

describe('play context', () => {
  it('stores both forms with their keys in order', () => {
    savePlayContext({ type: 'channel', slug: 'rap-tiktok' });
    expect(localStorage.getItem('music_last_ctx')).toBe('{"type":"channel","slug":"rap-tiktok"}');
    const tracks = Array.from({ length: 60 }, (_, i) => track(String(i)));
    savePlayContext({ type: 'playlist', id: 'custom', name: 'Playlist', tracks });
    const text = localStorage.getItem('music_last_ctx')!;
    expect(Object.keys(JSON.parse(text))).toEqual(['type', 'id', 'name', 'tracks']);
    const read = readPlayContext();
    expect(read).toEqual({ type: 'playlist', id: 'custom', name: 'Playlist', tracks: tracks.slice(0, 50) });
  });

  it('keeps every field of the stored tracks', () => {
    const local = { ...track('l'), source: 'local', isVideo: true, extra: 1 } as Track;
    savePlayContext({ type: 'playlist', id: 'p1', name: 'Mine', tracks: [local] });
    expect(readPlayContext()).toEqual({ type: 'playlist', id: 'p1', name: 'Mine', tracks: [local] });
  });

  it.each([
    ['absent', null, null],
    ['not JSON', '{"type":', null],
    ['JSON null', 'null', null],
    ['a number', '5', null],
    ['unknown type', '{"type":"album","slug":"x"}', null],
    ['channel without slug', '{"type":"channel"}', null],
    ['channel with a numeric slug', '{"type":"channel","slug":3}', null],
    ['playlist without tracks', '{"type":"playlist","id":"p","name":"n"}', null],
    ['playlist with tracks not a list', '{"type":"playlist","id":"p","name":"n","tracks":{}}', null],
    ['playlist whose only track has no id', '{"type":"playlist","id":"p","name":"n","tracks":[{"title":"x"}]}', { type: 'playlist', id: 'p', name: 'n', tracks: [] }],
    ['playlist with a numeric name', '{"type":"playlist","id":"p","name":1,"tracks":[]}', null],
    ['channel', '{"type":"channel","slug":"0F8B1C2E-1111-4222-8333-444455556666"}', { type: 'channel', slug: '0F8B1C2E-1111-4222-8333-444455556666' }],
    ['playlist without a name', '{"type":"playlist","id":"p","tracks":[]}', { type: 'playlist', id: 'p', tracks: [] }],
  ])('reads %s', (_name, text, expected) => {
    if (text !== null) localStorage.setItem('music_last_ctx', text);
    expect(readPlayContext()).toEqual(expected);
  });

  it('ignores storage that fails', () => {
    failStorage();
    expect(() => savePlayContext({ type: 'channel', slug: 'x' })).not.toThrow();
    expect(readPlayContext()).toBeNull();
  });
});

describe('shuffle flag', () => {
  it.each([
    [null, true],
    ['true', true],
    ['false', false],
    ['False', true],
    ['FALSE', true],
    ['0', true],
    ['"false"', true],
  ])('stored %s reads as %s', (text, expected) => {
    if (text !== null) localStorage.setItem('music_shuffle', text);
    expect(readShuffleFlag()).toBe(expected);
  });

  it('stores "true" and "false" and survives failing storage', () => {
    storeShuffleFlag(false);
    expect(localStorage.getItem('music_shuffle')).toBe('false');
    storeShuffleFlag(true);
    expect(localStorage.getItem('music_shuffle')).toBe('true');
    failStorage();
    expect(readShuffleFlag()).toBe(true);
    expect(() => storeShuffleFlag(false)).not.toThrow();
  });
});

describe('liked ids', () => {
  it.each([
    ['absent', null, []],
    ['not JSON', '[1,', []],
    ['not a list', '"1"', []],
    ['a list with non-texts: those are dropped', '["1",2]', ['1']],
    ['a list', '["3","1","2"]', ['3', '1', '2']],
  ])('%s', (_name, text, expected) => {
    if (text !== null) localStorage.setItem('music_liked', text);
    expect([...readLikedIds()]).toEqual(expected);
  });

  it('reports whether the write succeeded', () => {
    expect(storeLikedIds(['a', 'b'])).toBe(true);
    expect(localStorage.getItem('music_liked')).toBe('["a","b"]');
    failStorage();
    expect(storeLikedIds(['c'])).toBe(false);
    expect([...readLikedIds()]).toEqual([]);
  });
});
