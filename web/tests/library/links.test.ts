import { describe, expect, test } from 'vitest';
import { linkTrack, searchResultTrack } from '@/library/links';

const ID = 'dQw4w9WgXcQ';

describe('linkTrack', () => {
  const youtube = {
    id: `yt_${ID}`,
    title: `YouTube \u2013 ${ID}`,
    artist: 'YouTube',
    audioUrl: `yt:${ID}`,
    durationSec: 0,
    source: 'youtube',
    youtubeId: ID,
  };

  test.each([
    ['a watch link with v= first and parameters after', `https://www.youtube.com/watch?v=${ID}&list=PL1&t=30s`],
    ['the mobile subdomain', `https://m.youtube.com/watch?v=${ID}`],
    ['a shorts link', `https://youtube.com/shorts/${ID}`],
    ['an embed link', `https://www.youtube.com/embed/${ID}?autoplay=1`],
    ['the short link', `https://youtu.be/${ID}`],
    ['the short link with an upper-case scheme', `HTTPS://youtu.be/${ID}`],
    ['12 id characters take the first 11', `https://youtu.be/${ID}Z`],
    ['text around the link', `listen: youtu.be/${ID} !`],
    ['a Facebook link before a YouTube link', `https://www.facebook.com/reel/456 then https://youtu.be/${ID}`],
    ['a broken YouTube link before a good one', `youtube.com/watch?v=short youtube.com/embed/${ID}`],
  ])('%s gives the YouTube track', (_name, text) => {
    expect(linkTrack(text)).toEqual(youtube);
  });

  test.each([
    ['another parameter before v=', `https://www.youtube.com/watch?list=x&v=${ID}`],
    ['10 valid id characters', `https://youtu.be/${ID.slice(0, 10)}`],
    ['10 valid characters and a stop', `https://youtu.be/${ID.slice(0, 10)}.`],
    ['a domain in capitals', `https://www.YouTube.com/watch?v=${ID}`],
    ["a page's video list", 'https://www.facebook.com/somepage/videos/123'],
    ['the fb.watch short link', 'https://fb.watch/abc123/'],
    ['a Facebook reel without digits', 'https://www.facebook.com/reel/abc'],
    ['a domain in capitals on Facebook', 'https://www.Facebook.com/reel/456'],
    ['plain text', 'lo fi & chill'],
    ['empty text', ''],
  ])('%s is rejected', (_name, text) => {
    expect(linkTrack(text)).toBeNull();
  });

  test.each([
    ['https://www.facebook.com/watch/?v=123', 'fb:123', false],
    ['https://www.facebook.com/watch?v=98765&ref=share', 'fb:98765', false],
    ['https://m.facebook.com/video.php?v=7', 'fb:7', false],
    ['https://www.facebook.com/reel/456?s=1', 'fbreel:456', true],
  ])('%s gives %s', (text, audioUrl, reel) => {
    const id = audioUrl.slice(audioUrl.indexOf(':') + 1);
    const expected: Record<string, unknown> = {
      id: `fb_${id}`,
      title: `${reel ? 'Facebook Reel' : 'Facebook Video'} \u2013 ${id}`,
      artist: 'Facebook',
      audioUrl,
      durationSec: 0,
      source: 'facebook',
      facebookId: id,
    };
    if (reel) expected.facebookIsReel = true;
    expect(linkTrack(text)).toEqual(expected);
  });

  test('the same video gives the same track from every link form', () => {
    const forms = [`https://m.youtube.com/watch?v=${ID}`, `https://youtube.com/shorts/${ID}`, `https://youtube.com/embed/${ID}`, `https://youtu.be/${ID}`];
    const tracks = forms.map(linkTrack);
    for (const track of tracks) expect(track).toEqual(tracks[0]);
  });

  test('after a megabyte of near misses the whole run of digits is the id', () => {
    const paste = 'youtube.com/watch?v=short '.repeat(20_000) + 'facebook.com/reel/'.repeat(20_000) + '9'.repeat(100_000);
    expect(linkTrack(paste)?.audioUrl).toBe(`fbreel:${'9'.repeat(100_000)}`);
  });
});

test('a search result becomes a YouTube track with its thumbnail', () => {
  expect(
    searchResultTrack({ youtube_id: ID, title: 'Lo-fi', artist: 'Chill Beats', duration_sec: 205, thumbnail: 'https://i.ytimg.com/x.jpg' }),
  ).toEqual({
    id: `yt_${ID}`,
    title: 'Lo-fi',
    artist: 'Chill Beats',
    audioUrl: `yt:${ID}`,
    durationSec: 205,
    source: 'youtube',
    thumbnailUrl: 'https://i.ytimg.com/x.jpg',
    youtubeId: ID,
  });
});
