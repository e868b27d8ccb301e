import { describe, expect, it } from 'vitest';
import {
  isVideoTrack,
  toListTrack,
  toPlaylistSlide,
  trackFromCatalogRecord,
  trackFromCommunityRecord,
  UnreadableRecord,
  withDerivedEmbedIds,
  type Track,
} from '@/player/track';
import { channelMetaFor, playlistMeta } from '@/player/channels';

const base = { id: '42', title: 'T', artist: 'A', durationSec: 10, source: 'youtube' };

// The embed-id fields of a track, absent ones left out.
function ids(track: Track) {
  const { youtubeId, tiktokId, facebookId, facebookIsReel } = track;
  return Object.fromEntries(
    Object.entries({ youtubeId, tiktokId, facebookId, facebookIsReel }).filter(([, v]) => v !== undefined),
  );
}

describe('embed ids by entry point', () => {
  // [case, record, static catalog, community, cloud playlist, list copy]
  const cases: [string, Record<string, unknown>, object, object, object, object][] = [
    ['yt prefix, no own field', { audioUrl: 'yt:abc' }, { youtubeId: 'abc' }, { youtubeId: 'abc' }, { youtubeId: 'abc' }, {}],
    ['own youtubeId beats the prefix', { audioUrl: 'yt:abc', youtubeId: 'own' }, { youtubeId: 'own' }, { youtubeId: 'own' }, { youtubeId: 'own' }, { youtubeId: 'own' }],
    ['tt prefix', { audioUrl: 'tt:123' }, { tiktokId: '123' }, { tiktokId: '123' }, { tiktokId: '123' }, {}],
    ['fb prefix', { audioUrl: 'fb:9' }, { facebookId: '9' }, { facebookId: '9' }, { facebookId: '9' }, {}],
    ['fbreel prefix', { audioUrl: 'fbreel:9' }, { facebookId: '9', facebookIsReel: true }, { facebookId: '9', facebookIsReel: true }, { facebookId: '9', facebookIsReel: true }, {}],
    ['fbreel prefix with own id', { audioUrl: 'fbreel:9', facebookId: '9' }, { facebookId: '9', facebookIsReel: true }, { facebookId: '9', facebookIsReel: true }, { facebookId: '9', facebookIsReel: true }, { facebookId: '9', facebookIsReel: true }],
    ['facebookId with empty audioUrl', { audioUrl: '', facebookId: '9' }, { facebookId: '9' }, { facebookId: '9', facebookIsReel: true }, { facebookId: '9' }, { facebookId: '9' }],
    ['facebookId with fb: URL of the same id', { audioUrl: 'fb:9', facebookId: '9' }, { facebookId: '9' }, { facebookId: '9' }, { facebookId: '9' }, { facebookId: '9' }],
    ['facebookId with an http URL', { audioUrl: 'https://x/a.mp4', facebookId: '9' }, { facebookId: '9' }, { facebookId: '9', facebookIsReel: true }, { facebookId: '9' }, { facebookId: '9' }],
    ['stored reel flag without fbreel URL', { audioUrl: 'fb:9', facebookIsReel: true }, { facebookId: '9' }, { facebookId: '9' }, { facebookId: '9' }, {}],
    ['prefix is case-sensitive', { audioUrl: 'YT:abc' }, {}, {}, {}, {}],
    ['plain https file', { audioUrl: 'https://h/1.mp3' }, {}, {}, {}, {}],
  ];

  it.each(cases)('%s', (_name, extra, catalog, community, cloud, list) => {
    const record = { ...base, ...extra };
    expect(ids(trackFromCatalogRecord(record))).toEqual(catalog);
    expect(ids(trackFromCommunityRecord(record))).toEqual(community);
    expect(ids(withDerivedEmbedIds(record as unknown as Track))).toEqual(cloud);
    expect(ids(toListTrack(record as unknown as Track))).toEqual(list);
  });

  it('never stores facebookIsReel as false', () => {
    const record = { ...base, audioUrl: 'fb:1', facebookIsReel: false };
    for (const track of [trackFromCatalogRecord(record), trackFromCommunityRecord(record), withDerivedEmbedIds(record), toListTrack(record)]) {
      expect('facebookIsReel' in track).toBe(false);
    }
  });
});

describe('static catalog record', () => {
  it('keeps every field and takes the cover as thumbnail', () => {
    const record = {
      id: '1047', title: '', artist: '', audioUrl: 'https://h/m/1047.mp3', coverUrl: 'https://h/c.jpg',
      durationSec: 84, licenseUrl: 'https://l', topicSlug: 'sports_fitness', source: 'jamendo',
    };
    expect(trackFromCatalogRecord(record)).toEqual({ ...record, thumbnailUrl: 'https://h/c.jpg' });
  });

  it.each([
    ['null cover', { coverUrl: null }, undefined],
    ['own thumbnail wins', { coverUrl: 'https://c', thumbnailUrl: 'https://t' }, 'https://t'],
    ['null thumbnail falls back to the cover', { coverUrl: 'https://c', thumbnailUrl: null }, 'https://c'],
  ])('thumbnail: %s', (_name, extra, expected) => {
    const track = trackFromCatalogRecord({ ...base, audioUrl: 'https://h/1.mp3', ...extra });
    expect(track.thumbnailUrl).toBe(expected);
    expect('thumbnailUrl' in track).toBe(expected !== undefined);
  });

  it('an absent audioUrl counts as the empty text', () => {
    expect(trackFromCatalogRecord({ ...base }).audioUrl).toBe('');
  });
});

describe('community record', () => {
  it('takes snake-case fields and defaults', () => {
    expect(trackFromCommunityRecord({ track_id: 't1', audio_url: 'yt:v1', duration_sec: 200, thumbnail_url: 'https://t' })).toEqual({
      id: 't1', artist: '', audioUrl: 'yt:v1', durationSec: 200, source: 'youtube', thumbnailUrl: 'https://t', youtubeId: 'v1',
    });
  });

  it('prefers camel-case members and drops unknown fields', () => {
    const track = trackFromCommunityRecord({
      id: 'a', track_id: 'b', title: 'T', audioUrl: 'https://x', audio_url: 'yt:no', durationSec: 5, duration_sec: 9,
      source: 'local', thumbnailUrl: 'https://1', thumbnail_url: 'https://2', extra: 'dropped',
    });
    expect(track).toEqual({ id: 'a', title: 'T', artist: '', audioUrl: 'https://x', durationSec: 5, source: 'local', thumbnailUrl: 'https://1' });
  });

  it('leaves an absent title absent and defaults missing audio and duration', () => {
    const track = trackFromCommunityRecord({ id: 'x' });
    expect(track).toEqual({ id: 'x', artist: '', audioUrl: '', durationSec: 0, source: 'youtube' });
    expect('title' in track).toBe(false);
  });
});

describe('unreadable records', () => {
  it.each([
    ['null', null],
    ['a number', 7],
    ['an array', ['1']],
    ['no id', { title: 'x' }],
    ['numeric id', { id: 5 }],
    ['title not text', { id: '1', title: 3 }],
    ['duration not a number', { id: '1', durationSec: '90' }],
    ['audioUrl not text', { id: '1', audioUrl: {} }],
  ])('%s', (_name, record) => {
    expect(() => trackFromCatalogRecord(record)).toThrow(UnreadableRecord);
    expect(() => trackFromCommunityRecord(record)).toThrow(UnreadableRecord);
  });
});

describe('isVideo of playTracks', () => {
  it.each([
    ['own flag true wins', { source: 'youtube', audioUrl: 'yt:1', isVideo: true }, true],
    ['own flag false wins', { source: 'local', audioUrl: 'asset:/a/b.mp4', isVideo: false }, false],
    ['local mp4', { source: 'local', audioUrl: 'http://asset.localhost/%2Fhome%2Fclip.MP4' }, true],
    ['local audio in a ".mov" folder', { source: 'local', audioUrl: 'http://asset.localhost/%2Fhome%2Fclips.mov%2Fsong.mp3' }, true],
    ['local mp3', { source: 'local', audioUrl: 'http://asset.localhost/%2Fhome%2Fsong.mp3' }, false],
    ['extension without its point', { source: 'local', audioUrl: 'local:mp4' }, false],
    ['not local', { source: 'youtube', audioUrl: 'https://h/clip.webm' }, false],
  ])('%s', (_name, extra, expected) => {
    expect(isVideoTrack({ ...base, ...extra } as Track)).toBe(expected);
  });

  it('only the playTracks slides carry the flag', () => {
    const track = { ...base, source: 'local', audioUrl: 'asset:/x/v.mkv' };
    expect(toPlaylistSlide(track, { withIsVideo: true })).toMatchObject({ channelSlug: 'playlist', isVideo: true });
    expect('isVideo' in toPlaylistSlide({ ...track, isVideo: true })).toBe(false);
  });

  it('list slides copy only the known fields', () => {
    const slide = toPlaylistSlide({ ...base, audioUrl: 'fbreel:5', facebookId: '5', thumbnailUrl: null, coverUrl: 'https://c', topicSlug: 't' });
    expect(slide).toEqual({ ...base, audioUrl: 'fbreel:5', facebookId: '5', facebookIsReel: true, thumbnailUrl: null, channelSlug: 'playlist' });
  });
});

describe('channel meta of a slide', () => {
  it.each([
    ['built-in channel', 'background-music', 'Mix', 'Background Music', 'm/background-music', '#4f46e5'],
    ['named list', 'playlist', 'Road trip', 'Road trip', 'Road trip', '#4338ca'],
    ['unnamed list', 'playlist', '', 'My Playlist', 'pl/playlist', '#4338ca'],
    ['community channel', '0f8b1c2e-1111-4222-8333-444455556666', 'Road trip', 'My Playlist', 'pl/playlist', '#4338ca'],
    ['other catalog', 'rap-tiktok', '', 'My Playlist', 'pl/playlist', '#4338ca'],
  ])('%s', (_name, slug, listName, name, label, accent) => {
    expect(channelMetaFor(slug, listName)).toMatchObject({ name, label, accent });
  });

  it('does not change the shared playlist meta', () => {
    channelMetaFor('playlist', 'X');
    expect(playlistMeta).toEqual({ slug: 'playlist', name: 'My Playlist', label: 'pl/playlist', accent: '#4338ca' });
  });
});
