import { describe, expect, it, vi } from 'vitest';
import { channelTracksFrom, createChannelLoader, isCommunityChannelKey } from '@/player/catalog';
import type { Track } from '@/player/track';

const UUID = '0f8b1c2e-1111-4222-8333-444455556666';

function answer(body: string, status = 200): Response {
  return new Response(body, { status, headers: { 'Content-Type': 'application/json' } });
}

function loaderWith(respond: (url: string) => Response | Promise<Response>) {
  const fetchMock = vi.fn(async (input: RequestInfo | URL) => respond(String(input)));
  const load = createChannelLoader({ fetch: fetchMock as unknown as typeof fetch, communityServiceUrl: 'http://127.0.0.1:9/svc/' });
  return { load, fetchMock };
}

describe('community channel key', () => {
  it.each([
    [UUID, true],
    [UUID.toUpperCase(), true],
    ['0F8b1c2e-1111-4222-8333-444455556666', true],
    ['background-music', false],
    ['user_ch_m4x2k1', false],
    [` ${UUID}`, false],
    [`${UUID}x`, false],
    ['0f8b1c2e111142228333444455556666', false],
    ['0f8b1c2g-1111-4222-8333-444455556666', false],
  ])('%s -> %s', (key, expected) => {
    expect(isCommunityChannelKey(key)).toBe(expected);
  });
});

describe('loadChannelTracks', () => {
  it('reads a catalog file by the static rule and remembers it', async () => {
    const { load, fetchMock } = loaderWith(() =>
      answer(JSON.stringify({ channelSlug: 'rap-tiktok', tracks: [{ id: '1', title: '', artist: '', audioUrl: 'tt:55', coverUrl: null, durationSec: 0, source: 'tiktok' }] })),
    );
    const first = await load('rap-tiktok');
    expect(fetchMock).toHaveBeenCalledWith('/data/music/rap-tiktok.json');
    expect(first).toEqual([{ id: '1', title: '', artist: '', audioUrl: 'tt:55', coverUrl: null, durationSec: 0, source: 'tiktok', tiktokId: '55' }]);
    expect(await load('rap-tiktok')).toBe(first);
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });

  it('asks the community service for a UUID key, unencoded, by the community rule', async () => {
    const key = UUID.toUpperCase();
    const { load, fetchMock } = loaderWith(() => answer(JSON.stringify({ tracks: [{ track_id: 'a', audio_url: 'fb:7', facebookId: '7' }] })));
    expect(await load(key)).toEqual([{ id: 'a', artist: '', audioUrl: 'fb:7', durationSec: 0, source: 'youtube', facebookId: '7' }]);
    expect(fetchMock).toHaveBeenCalledWith(`http://127.0.0.1:9/svc/api/music/channel-tracks/${key}`);
  });

  it('asks for a catalog file named after a user channel and finds none', async () => {
    const { load, fetchMock } = loaderWith(() => answer('not found', 404));
    expect(await load('user_ch_m4x2k1')).toEqual([]);
    expect(fetchMock).toHaveBeenCalledWith('/data/music/user_ch_m4x2k1.json');
  });

  it.each([
    ['status 500', () => answer('{"tracks":[]}', 500)],
    ['status 404 from the service', () => answer('{"error":"no"}', 404)],
    ['a body that is not JSON', () => answer('<html>')],
    ['JSON null', () => answer('null')],
    ['a list body', () => answer('[]')],
    ['tracks not a list', () => answer('{"tracks":"x"}')],
    ['a record that is not an object', () => answer('{"tracks":[{"id":"1"},3]}')],
    ['a record without id', () => answer('{"tracks":[{"title":"x"}]}')],
    ['a field of the wrong type', () => answer('{"tracks":[{"id":"1","durationSec":"9"}]}')],
    ['a network error', () => Promise.reject(new TypeError('Failed to fetch'))],
  ])('answers the empty list for %s and asks again later', async (_name, respond) => {
    for (const key of ['nhac-soi-dong', UUID]) {
      const { load, fetchMock } = loaderWith(respond);
      await expect(load(key)).resolves.toEqual([]);
      await expect(load(key)).resolves.toEqual([]);
      expect(fetchMock).toHaveBeenCalledTimes(2);
    }
  });

  it.each([
    ['absent tracks', '{}'],
    ['null tracks', '{"tracks":null}'],
    ['an empty list', '{"tracks":[]}'],
  ])('remembers an empty answer from %s', async (_name, body) => {
    const { load, fetchMock } = loaderWith(() => answer(body));
    expect(await load(UUID)).toEqual([]);
    expect(await load(UUID)).toEqual([]);
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });

  it('never rejects without a fetch function', async () => {
    vi.stubGlobal('fetch', undefined);
    try {
      await expect(createChannelLoader()('background-music')).resolves.toEqual([]);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe("a feed's channel memo", () => {
  it('keeps a list with tracks and asks again after an empty answer', async () => {
    const track = { id: '1', title: 'Song', artist: 'A', audioUrl: 'http://127.0.0.1:9/1.wav', durationSec: 1, source: 'jamendo' } as Track;
    const answers: Record<string, Track[]> = { full: [track], empty: [] };
    const load = vi.fn(async (key: string) => answers[key]);
    const memo = new Map<string, Track[]>();
    for (let i = 0; i < 2; i++) {
      expect(await channelTracksFrom(memo, 'full', load)).toEqual([track]);
      expect(await channelTracksFrom(memo, 'empty', load)).toEqual([]);
    }
    expect(load.mock.calls.map(([key]) => key)).toEqual(['full', 'empty', 'empty']);
  });
});
