// Pure parts of the engine: slide kinds, progress figures, the volume ramp,
// Media Session metadata and the element primer.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Track } from '@/player/track';
import { isPrefetchable, slideKind, type SlideKind } from '@/player/engine/slide-kind';
import { progressWhileReading } from '@/player/engine/download';
import { fadeVolume } from '@/player/engine/fade';
import { sessionMetadataFor } from '@/player/engine/media-session';
import { SILENT_WAV, primeAudioElement } from '@/player/engine/prime';

function track(fields: Partial<Track>): Track {
  return { id: '1', artist: '', audioUrl: '', durationSec: 0, source: 'jamendo', ...fields };
}

describe('slideKind', () => {
  const cases: Array<[string, Partial<Track>, SlideKind]> = [
    ['empty URL', { audioUrl: '' }, 'none'],
    ['empty URL wins over a YouTube id', { audioUrl: '', youtubeId: 'abc' }, 'none'],
    ['YouTube id with an http URL', { audioUrl: 'https://h/a.mp3', youtubeId: 'abc' }, 'embed'],
    ['TikTok id with a pseudo URL', { audioUrl: 'x', tiktokId: '1' }, 'embed'],
    ['TikTok id with an http URL is audio', { audioUrl: 'https://h/1.mp3', tiktokId: '1' }, 'directAudio'],
    ['Facebook id with an asset URL is audio', { audioUrl: 'asset:/m/a.mp3', facebookId: '9' }, 'directAudio'],
    ['yt: prefix', { audioUrl: 'yt:abc' }, 'embed'],
    ['tt: prefix', { audioUrl: 'tt:1' }, 'embed'],
    ['fb: prefix', { audioUrl: 'fb:1' }, 'embed'],
    ['fbreel: prefix', { audioUrl: 'fbreel:1' }, 'embed'],
    ['prefixes are case-sensitive', { audioUrl: 'YT:abc' }, 'directAudio'],
    ['asset video', { audioUrl: 'asset:/v/a.mp4', isVideo: true }, 'localVideo'],
    ['https://asset. video', { audioUrl: 'https://asset.localhost/v.mp4', isVideo: true }, 'localVideo'],
    ['https://asset. without isVideo is remote audio', { audioUrl: 'https://asset.localhost/v.mp4' }, 'directAudio'],
    ['http://asset.localhost video takes the remote path', { audioUrl: 'http://asset.localhost/v.mp4', isVideo: true }, 'directAudio'],
    ['local: file', { audioUrl: 'local:abc' }, 'directAudio'],
    ['relative path', { audioUrl: 'media/a.mp3' }, 'directAudio'],
  ];
  it.each(cases)('%s', (_name, fields, kind) => {
    expect(slideKind(track(fields))).toBe(kind);
  });

  it('prefetches only file URLs that are neither local nor embeds', () => {
    expect(['https://h/a.mp3', 'media/a.mp3'].filter(isPrefetchable)).toHaveLength(2);
    expect(['', 'local:1', 'asset:/a', 'yt:1', 'tt:1', 'fb:1', 'fbreel:1'].some(isPrefetchable)).toBe(false);
    expect(isPrefetchable(undefined)).toBe(false);
  });
});

describe('progressWhileReading', () => {
  it.each([
    [0, 5_000_000, 0],
    [2_500_000, 5_000_000, 50],
    [4_990_000, 5_000_000, 99],
    [4_999_999, 5_000_000, 99],
    [5_000_000, 5_000_000, 99],
    [10, 0, undefined],
    [10, Number.NaN, undefined],
    [10, -1, undefined],
  ])('%i of %d bytes -> %s', (received, length, expected) => {
    expect(progressWhileReading(received, length)).toBe(expected);
  });
});

describe('fadeVolume', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('ramps 0 to the setting in 60 steps of 50 ms and ends exactly on it', () => {
    const element = { volume: 0 };
    fadeVolume(element, 0, 0.7, 3000);
    const seen: number[] = [];
    for (let i = 0; i < 60; i += 1) {
      vi.advanceTimersByTime(50);
      seen.push(element.volume);
    }
    expect(seen[0]).toBeCloseTo(0.7 / 60);
    expect(seen[29]).toBeCloseTo(0.35);
    expect(seen.every((v, i) => i === 0 || v > seen[i - 1])).toBe(true);
    expect(seen[59]).toBe(0.7);
    vi.advanceTimersByTime(1000);
    expect(element.volume).toBe(0.7);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('uses at least one step, clamps, and stops where it is when asked', () => {
    const quick = { volume: 0.2 };
    fadeVolume(quick, 0.2, 1.5, 0);
    vi.advanceTimersByTime(50);
    expect(quick.volume).toBe(1);

    const stopped = { volume: 1 };
    const stop = fadeVolume(stopped, 1, 0, 3000);
    vi.advanceTimersByTime(500);
    stop();
    const at = stopped.volume;
    vi.advanceTimersByTime(3000);
    expect(stopped.volume).toBe(at);
    expect(at).toBeCloseTo(1 - 10 / 60);
  });
});

describe('sessionMetadataFor', () => {
  it('falls back per language and names the album', () => {
    expect(sessionMetadataFor(track({ title: '', artist: '' }), true)).toEqual({
      title: 'Nhạc không tên',
      artist: 'Zelmor Music',
      album: 'Zelmor Music',
      artwork: [],
    });
    expect(sessionMetadataFor(track({}), false).title).toBe('Untitled');
  });

  it('uses the track and its cover', () => {
    const meta = sessionMetadataFor(track({ title: 'Song', artist: 'Band', thumbnailUrl: 'https://c/1.jpg' }), false);
    expect(meta).toMatchObject({ title: 'Song', artist: 'Band' });
    expect(meta.artwork).toEqual([{ src: 'https://c/1.jpg', sizes: '512x512', type: 'image/jpeg' }]);
  });
});

describe('primeAudioElement', () => {
  it('gives a never-used element the silent WAV and keeps any other source', () => {
    const play = vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
    const fresh = new Audio();
    primeAudioElement(fresh);
    expect(fresh.src).toBe(SILENT_WAV);
    const cleared = new Audio();
    cleared.src = '';
    primeAudioElement(cleared);
    expect(cleared.src).toBe(window.location.href);
    expect(play).toHaveBeenCalledTimes(2);
    play.mockRestore();
  });

  it('is a 48-byte one-sample PCM WAV', () => {
    const bytes = Buffer.from(SILENT_WAV.split(',')[1], 'base64');
    expect(bytes.length).toBe(48);
    expect(bytes.toString('ascii', 0, 4)).toBe('RIFF');
    expect(bytes.readUInt16LE(22)).toBe(1); // channels
    expect(bytes.readUInt32LE(24)).toBe(44100);
    expect(bytes.readUInt16LE(34)).toBe(16);
  });
});
