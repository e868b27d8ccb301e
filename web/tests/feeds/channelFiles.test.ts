// Every shipped channel file follows the channel file format.
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { videoFeedChannels } from '@/feeds/tiktok/channels';
import { settings } from '@/settings';

const dir = path.resolve(__dirname, '..', '..', 'public', 'data', 'channels');
const FILE_KEYS = ['slug', 'name', 'category', 'updatedAt', 'total', 'complete', 'items'];
const ITEM_KEYS = ['id', 'coverUrl', 'videoUrl', 'hasVideo', 'caption'];

type Row = Record<string, unknown>;
const read = (slug: string) => JSON.parse(readFileSync(path.join(dir, `${slug}.json`), 'utf8')) as Row;

describe('shipped channel files', () => {
  it('are exactly one file per built-in channel', () => {
    const names = readdirSync(dir).filter((name) => name.endsWith('.json')).sort();
    expect(names).toEqual(videoFeedChannels.map(({ slug }) => `${slug}.json`).sort());
    expect(new Set(videoFeedChannels.map(({ slug }) => slug)).size).toBe(6);
  });

  it('share no id between channels and leave some covers out', () => {
    const ids = videoFeedChannels.flatMap(({ slug }) => (read(slug).items as Row[]).map((item) => item.id));
    expect(new Set(ids).size).toBe(ids.length);
    const withoutCover = videoFeedChannels.flatMap(({ slug }) => (read(slug).items as Row[]).filter((item) => item.coverUrl === null));
    expect(withoutCover.length).toBeGreaterThan(0);
  });

  describe.each(videoFeedChannels.map(({ slug }) => slug))('%s', (slug) => {
    const file = read(slug);
    const items = file.items as Row[];

    it('keeps the members in order with totals true to its items', () => {
      expect(Object.keys(file)).toEqual(FILE_KEYS);
      expect(file.slug).toBe(slug);
      expect(slug).toMatch(/^[a-z]+(-[a-z]+)*$/);
      expect(typeof file.name).toBe('string');
      expect(file.category).toBe('music');
      expect(file.updatedAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
      expect(new Date(file.updatedAt as string).toISOString()).toBe(file.updatedAt);
      expect(items.length).toBeGreaterThan(0);
      expect(file.total).toBe(items.length);
      expect(file.complete).toBe(items.filter((item) => item.coverUrl !== null).length);
    });

    it('has items of the item format on the configured hosts', () => {
      const host = settings.contentHost.replace(/\/+$/, '');
      const images = settings.imageHost.replace(/\/+$/, '');
      for (const item of items) {
        const withCover = item.coverUrl !== null;
        expect(Object.keys(item)).toEqual(withCover ? ITEM_KEYS : [...ITEM_KEYS, 'coverError']);
        expect(item.id).toMatch(/^\d{19}$/);
        expect(item.hasVideo).toBe(true);
        expect(item.videoUrl).toBe(`${host}/tiktok/${slug}/${item.id as string}.mp4`);
        expect(new URL(item.videoUrl as string).protocol).toBe('https:');
        if (withCover) expect(item.coverUrl).toBe(`${images}/${settings.imageAccountKey}/${item.id as string}/public`);
        else expect(typeof item.coverError).toBe('string');
        expect((item.caption as string).length).toBeGreaterThanOrEqual(14);
        expect((item.caption as string).length).toBeLessThanOrEqual(75);
      }
    });
  });
});
