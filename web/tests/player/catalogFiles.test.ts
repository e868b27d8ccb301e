// Every shipped catalog file follows the catalog file format, lists each song
// once, and is what the catalog generator writes.
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { trackFromCatalogRecord } from '@/player/track';
import { settings } from '@/settings';
import { builtinCatalogs } from '../../scripts/catalogs';

const dir = path.resolve(__dirname, '..', '..', 'public', 'data', 'music');

const expectedCatalogs: [string, string, 'jamendo' | 'tiktok'][] = [
  ['background-music', 'Background Music', 'jamendo'],
  ['nhac-en-chill', 'Nhạc En Chill', 'tiktok'],
  ['nhac-soi-dong', 'Nhạc Sôi Động', 'tiktok'],
  ['nhacviet-tiktok', 'Nhạc Việt TikTok', 'tiktok'],
  ['rap-tiktok', 'Rap TikTok', 'tiktok'],
];

const FILE_KEYS = ['channelSlug', 'channelName', 'category', 'totalTracks', 'tracks', 'auddRecognized', 'auddChecked'];
const TRACK_KEYS = ['id', 'title', 'artist', 'audioUrl', 'coverUrl', 'durationSec', 'licenseUrl', 'topicSlug', 'source', 'auddChecked', 'auddResult'];
const OPTIONAL_TRACK_KEYS = new Set(['licenseUrl', 'topicSlug', 'auddChecked', 'auddResult']);
const LICENCES = [
  /^https:\/\/creativecommons\.org\/licenses\/(by|by-sa|by-nc-sa|by-nc-nd)\/\d\.\d\/$/,
  /^https?:\/\/artlibre\.org\/licence\/lal/,
];

type Row = Record<string, unknown>;

function isOrdered(keys: string[], order: string[]): boolean {
  return keys.every((k) => order.includes(k)) && keys.join() === order.filter((k) => keys.includes(k)).join();
}

function httpsUrl(value: unknown): URL {
  expect(typeof value).toBe('string');
  const url = new URL(value as string);
  expect(url.protocol).toBe('https:');
  return url;
}

const files = Object.fromEntries(
  expectedCatalogs.map(([slug]) => [slug, JSON.parse(readFileSync(path.join(dir, `${slug}.json`), 'utf8')) as Row]),
);

describe('shipped catalogs', () => {
  it('are exactly the five catalog files', () => {
    const names = readdirSync(dir).filter((name) => name.endsWith('.json')).sort();
    expect(names).toEqual(expectedCatalogs.map(([slug]) => `${slug}.json`));
  });

  it('are what the generator writes', () => {
    expect(builtinCatalogs(settings.contentHost)).toEqual(expectedCatalogs.map(([slug]) => files[slug]));
  });

  it('share no id between catalogs', () => {
    const owner = new Map<string, string>();
    for (const [slug, file] of Object.entries(files)) {
      for (const track of file.tracks as Row[]) {
        const other = owner.get(track.id as string);
        expect(other === undefined || other === slug).toBe(true);
        owner.set(track.id as string, slug);
      }
    }
  });

  describe.each(expectedCatalogs)('%s', (slug, channelName, source) => {
    const file = files[slug];
    const tracks = file.tracks as Row[];
    const shortVideo = source === 'tiktok';

    it('has the file keys, in order, and consistent counts', () => {
      expect(isOrdered(Object.keys(file), FILE_KEYS)).toBe(true);
      expect(file).toMatchObject({ channelSlug: slug, channelName, category: 'system', totalTracks: tracks.length });
      expect(tracks.length).toBeGreaterThan(0);
      if (shortVideo) {
        expect(file.auddChecked).toBe(tracks.length);
        expect(file.auddRecognized).toBe(tracks.filter((t) => t.auddResult === 'recognized').length);
      } else {
        expect('auddChecked' in file || 'auddRecognized' in file).toBe(false);
      }
    });

    it('has tracks of the right form', () => {
      for (const track of tracks) {
        const keys = Object.keys(track);
        expect(isOrdered(keys, TRACK_KEYS), keys.join()).toBe(true);
        for (const key of TRACK_KEYS) if (!OPTIONAL_TRACK_KEYS.has(key)) expect(keys).toContain(key);

        const id = track.id as string;
        expect(id).toMatch(shortVideo ? /^\d{19}$/ : /^\d{3,7}$/);
        expect(typeof track.title).toBe('string');
        expect(typeof track.artist).toBe('string');
        expect(httpsUrl(track.audioUrl).pathname.split('/').pop()).toBe(`${id}.mp3`);
        if (track.coverUrl !== null) httpsUrl(track.coverUrl);
        expect(Number.isInteger(track.durationSec)).toBe(true);
        expect(track.source).toBe(source);

        if (shortVideo) {
          expect(track.durationSec).toBe(0);
          expect('licenseUrl' in track || 'topicSlug' in track).toBe(false);
          expect(track.auddChecked).toBe(true);
          expect(['recognized', 'no_match', 'timeout']).toContain(track.auddResult);
          const named = track.title !== '' && track.artist !== '';
          const unnamed = track.title === '' && track.artist === '';
          expect(track.auddResult === 'recognized' ? named : unnamed).toBe(true);
        } else {
          expect(track.durationSec as number).toBeGreaterThanOrEqual(84);
          expect(track.durationSec as number).toBeLessThanOrEqual(464);
          expect(track.coverUrl).not.toBeNull();
          expect('auddChecked' in track || 'auddResult' in track).toBe(false);
          expect(track.topicSlug).toMatch(/^[a-z]+(_[a-z]+)*$/);
          if ('licenseUrl' in track) expect(LICENCES.some((re) => re.test(track.licenseUrl as string))).toBe(true);
        }
        // The loader can read it.
        expect(() => trackFromCatalogRecord(track)).not.toThrow();
      }
    });

    it('keeps null covers to one track of "nhacviet-tiktok"', () => {
      const nulls = tracks.filter((t) => t.coverUrl === null).length;
      expect(nulls).toBe(slug === 'nhacviet-tiktok' ? 1 : 0);
    });

    it('lists each id once, so that one song cannot stand on two slides in a row', () => {
      const ids = tracks.map((track) => track.id as string);
      const repeated = ids.filter((id, index) => ids.indexOf(id) !== index);
      expect(repeated).toEqual([]);
      expect(new Set(tracks.map((track) => track.audioUrl)).size).toBe(tracks.length);
    });
  });
});
