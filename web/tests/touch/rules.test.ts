import { describe, expect, it } from 'vitest';
import { createChannelLoader } from '@/player/catalog';
import type { Track } from '@/player/track';
import {
  isEmbedSlide,
  libraryChannelTracks,
  needsRealign,
  scrolledActiveIndex,
  touchListSlides,
  touchYouTubeEmbedUrl,
  untitledTrackLabel,
  isTouchYouTubeOrigin,
} from '@/player/touch/rules';

const base: Track = { id: 'id-1', title: 'Song', artist: 'Someone', audioUrl: 'https://cdn.example/a.mp3', durationSec: 120, source: 'jamendo' };

describe('playlist slides of the touch player', () => {
  // audioUrl and own ids in, the slide's embed ids out.
  it.each([
    ['yt: prefix wins over an own id', { audioUrl: 'yt:abc', youtubeId: 'other' }, { youtubeId: 'abc' }],
    ['own YouTube id kept for a plain URL', { youtubeId: 'own' }, { youtubeId: 'own' }],
    ['tt: prefix', { audioUrl: 'tt:777' }, { tiktokId: '777' }],
    ['fbreel: is a reel', { audioUrl: 'fbreel:55', facebookId: 'x' }, { facebookId: '55', facebookIsReel: true }],
    ['fb: is not a reel, even when flagged', { audioUrl: 'fb:66', facebookIsReel: true }, { facebookId: '66' }],
    ['own Facebook id without a prefix is no reel', { facebookId: '77', facebookIsReel: true }, { facebookId: '77' }],
    ['isVideo is never carried', { isVideo: true, source: 'local', audioUrl: 'http://asset.localhost/x.mp4' }, {}],
  ])('%s', (_name, given, expected) => {
    const [slide] = touchListSlides([{ ...base, ...given } as Track]);
    const ids = Object.fromEntries(
      Object.entries(slide).filter(([key]) => ['youtubeId', 'tiktokId', 'facebookId', 'facebookIsReel', 'isVideo'].includes(key)),
    );
    expect(ids).toEqual(expected);
    expect(slide.channelSlug).toBe('playlist');
  });

  it('keeps the seven fields of the track and drops the rest', () => {
    const [slide] = touchListSlides([{ ...base, thumbnailUrl: 'https://cdn.example/c.jpg', coverUrl: 'x', licenseUrl: 'y' } as Track]);
    expect(slide).toEqual({ ...base, thumbnailUrl: 'https://cdn.example/c.jpg', channelSlug: 'playlist' });
  });

  it('hands the library six fields of a channel track', () => {
    const [track] = libraryChannelTracks([{ ...base, thumbnailUrl: 'c.jpg', youtubeId: 'v', facebookIsReel: true }]);
    expect(Object.keys(track).sort()).toEqual(['artist', 'audioUrl', 'durationSec', 'id', 'source', 'title']);
  });
});

describe('community channel tracks', () => {
  it('are reels only by their "fbreel:" URL', async () => {
    const body = { tracks: [
      { id: 'a', audioUrl: 'https://x/a.mp3', facebookId: '1' },
      { id: 'b', audioUrl: 'fbreel:2' },
    ] };
    const fetch = async () => new Response(JSON.stringify(body), { status: 200 });
    const key = '12345678-1234-1234-1234-123456789abc';
    const touch = await createChannelLoader({ fetch, reelFromPrefixOnly: true, communityServiceUrl: 'http://127.0.0.1:9' })(key);
    const desktop = await createChannelLoader({ fetch, communityServiceUrl: 'http://127.0.0.1:9' })(key);
    expect(touch.map((t) => t.facebookIsReel)).toEqual([undefined, true]);
    expect(desktop.map((t) => t.facebookIsReel)).toEqual([true, true]);
  });
});

describe('feed positions and small rules', () => {
  it('reads the active slide from the scroll offset', () => {
    expect(scrolledActiveIndex(844 * 2 + 300, 844, 0, 5)).toBe(2);
    expect(scrolledActiveIndex(844 * 2 + 500, 844, 0, 5)).toBe(3);
    expect(scrolledActiveIndex(844 * 2, 844, 2, 5)).toBeNull();
    expect(scrolledActiveIndex(844 * 7, 844, 2, 5)).toBeNull();
    expect(scrolledActiveIndex(100, 0, 2, 5)).toBe(0);
  });

  it('realigns only when more than 10 px off', () => {
    expect(needsRealign(844 * 3 + 10, 3, 844)).toBe(false);
    expect(needsRealign(844 * 3 + 11, 3, 844)).toBe(true);
    expect(needsRealign(0, 3, 844)).toBe(true);
  });

  it('tells embed slides by id or by URL form', () => {
    expect(isEmbedSlide({ ...base, tiktokId: '1' })).toBe(true);
    expect(isEmbedSlide({ ...base, audioUrl: 'fbreel:1' })).toBe(true);
    expect(isEmbedSlide({ ...base, audioUrl: 'local:abc' })).toBe(false);
    expect(isEmbedSlide(base)).toBe(false);
  });

  it('labels an untitled track by the last six characters of its id', () => {
    expect(untitledTrackLabel('catalog-track-00123456')).toBe('Track 123456');
    expect(untitledTrackLabel('abc')).toBe('Track abc');
  });

  it('addresses the regular YouTube host with the site origin unencoded', () => {
    expect(touchYouTubeEmbedUrl('vid')).toBe(
      'https://www.youtube.com/embed/vid?autoplay=1&playsinline=1&rel=0&modestbranding=1&enablejsapi=1&origin=https://pavix.app',
    );
  });

  it('believes YouTube and its subdomains over https only, not the no-cookie host', () => {
    expect(isTouchYouTubeOrigin('https://www.youtube.com')).toBe(true);
    expect(isTouchYouTubeOrigin('https://m.youtube.com')).toBe(true);
    expect(isTouchYouTubeOrigin('https://youtube.com')).toBe(true);
    expect(isTouchYouTubeOrigin('http://www.youtube.com')).toBe(false);
    expect(isTouchYouTubeOrigin('https://www.youtube-nocookie.com')).toBe(false);
    expect(isTouchYouTubeOrigin('https://evilyoutube.com')).toBe(false);
  });
});
