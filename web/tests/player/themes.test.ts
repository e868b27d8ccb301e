import { describe, expect, it } from 'vitest';
import {
  hashText,
  hashThemeIndex,
  hueOf,
  nearestThemeIndex,
  slideThemes,
  themeIndexOfHash,
  themeIndexOfPixels,
  trackTheme,
} from '@/player/themes';

// A two-code-unit suffix that brings the hash of `prefix + suffix` to `target`, if any.
function suffixFor(prefix: string, target: number): string | null {
  const v = (((target - Math.imul(hashText(prefix), 961)) % 2 ** 32) + 2 ** 32) % 2 ** 32;
  if (v > 31 * 65535 + 30) return null;
  return String.fromCharCode(Math.floor(v / 31), v % 31);
}

describe('slide themes', () => {
  it('has the twelve accents in palette order', () => {
    expect(slideThemes.map((t) => t.accent)).toEqual([
      '#4f46e5', '#2563eb', '#7c3aed', '#0f766e', '#1d4ed8', '#e11d48',
      '#ea580c', '#16a34a', '#0891b2', '#a21caf', '#6d28d9', '#475569',
    ]);
  });

  it('writes the backgrounds exactly', () => {
    expect(slideThemes[0].background).toBe(
      'radial-gradient(ellipse at 18% 16%, rgba(79,70,229,0.34) 0%, transparent 42%), radial-gradient(ellipse at 84% 78%, rgba(37,99,235,0.24) 0%, transparent 44%), linear-gradient(145deg, #060816 0%, #101935 52%, #050814 100%)',
    );
    expect(slideThemes[2].background).toBe(
      'radial-gradient(ellipse at 22% 18%, rgba(124,58,237,0.34) 0%, transparent 42%), radial-gradient(ellipse at 84% 76%, rgba(59,130,246,0.18) 0%, transparent 40%), linear-gradient(145deg, #090915 0%, #1a1433 52%, #050814 100%)',
    );
    expect(slideThemes[11].background).toBe(
      'radial-gradient(ellipse at 20% 18%, rgba(71,85,105,0.4) 0%, transparent 42%), radial-gradient(ellipse at 80% 76%, rgba(79,70,229,0.16) 0%, transparent 44%), linear-gradient(145deg, #070b12 0%, #111927 52%, #060a10 100%)',
    );
    expect(slideThemes[3].background).toContain('rgba(79,70,229,0.2) 0%');
  });
});

describe('hash theme', () => {
  it.each([
    ['abc', 96354, 6],
    ['1::', 48945, 9],
  ])('%s hashes to %i, theme %i', (text, h, index) => {
    expect(hashText(text)).toBe(h);
    expect(themeIndexOfHash(h)).toBe(index);
  });

  it.each([
    ['empty title and artist', { id: '1', title: '', artist: '' }, '1::'],
    ['absent title', { id: '1', artist: 'Ann' }, '1:undefined:Ann'],
    ['absent everything', {}, 'undefined:undefined:undefined'],
  ])('builds the text for %s', (_name, track, text) => {
    expect(hashThemeIndex(track)).toBe(themeIndexOfHash(hashText(text)));
    expect(trackTheme(track, '#000000')).toBe(slideThemes[themeIndexOfHash(hashText(text))]);
  });

  it('wraps to 32 bits at every step', () => {
    const long = 'x'.repeat(40);
    let expected = 0;
    for (const c of long) expected = (Math.imul(expected, 31) + c.charCodeAt(0)) | 0;
    expect(hashText(long)).toBe(expected);
  });

  it('takes |−2^31| without overflow: theme 8', () => {
    expect(themeIndexOfHash(-2147483648)).toBe(8);
    let track: { id: string; title: string; artist: string } | null = null;
    for (let n = 0; n < 100_000 && !track; n++) {
      const suffix = suffixFor(`${n}::`, -2147483648);
      if (suffix !== null) track = { id: String(n), title: '', artist: suffix };
    }
    expect(track).not.toBeNull();
    expect(hashText(`${track!.id}::${track!.artist}`)).toBe(-2147483648);
    expect(trackTheme(track!, '#000000')).toBe(slideThemes[8]);
  });

  it.each([
    [0, 0],
    [11, 11],
    [5, 5],
  ])('a valid index %i picks that theme', (index, expected) => {
    expect(trackTheme({ id: '1', title: '', artist: '' }, '#000000', index)).toBe(slideThemes[expected]);
  });

  it.each([[12], [-1], [1.5], [null], [undefined], [Number.NaN]])('index %s falls back to the hash theme', (index) => {
    expect(trackTheme({ id: '1', title: '', artist: '' }, '#000000', index)).toBe(slideThemes[9]);
  });
});

describe('nearest theme by hue', () => {
  it.each([
    ['pure red', hueOf(255, 0, 0), 5],
    ['hue 219.5 ties themes 1 and 4', 219.5, 1],
    ['exact reference of theme 10', 271, 10],
    ['hue 359 wraps to theme 5', 359, 5],
    ['hue 10 is nearer 22 than 345', 10, 6],
    ['hue 180 is teal', 180, 3],
    ['hue 100 lies nearest green (142)', 100, 7],
  ])('%s', (_name, hue, index) => {
    expect(nearestThemeIndex(hue)).toBe(index);
  });

  it.each([
    [255, 0, 0, 0],
    [0, 255, 0, 120],
    [0, 0, 255, 240],
    [255, 0, 255, 300],
    [255, 0, 128, 330 - (128 / 255) * 60 + 30],
    [128, 128, 128, 0],
    [0, 0, 0, 0],
  ])('hue of (%i, %i, %i) is %f', (r, g, b, hue) => {
    expect(hueOf(r, g, b)).toBeCloseTo(hue, 9);
  });
});

describe('measurement of pixels', () => {
  const fill = (n: number, rgba: number[]) => Array.from({ length: n }, () => rgba).flat();

  it.each([
    ['all red', fill(576, [255, 0, 0, 255]), 5],
    ['grey', fill(576, [128, 128, 128, 255]), null],
    ['nearly black but saturated', fill(576, [30, 0, 0, 255]), null],
    ['four coloured pixels among grey', [...fill(4, [0, 200, 0, 255]), ...fill(572, [90, 90, 90, 255])], null],
    ['five coloured pixels among grey', [...fill(5, [0, 200, 0, 255]), ...fill(571, [90, 90, 90, 255])], 7],
    ['transparent pixels still count', fill(576, [0, 145, 178, 0]), 8],
    ['saturation exactly 0.18 does not count', fill(576, [100, 82, 82, 255]), null],
    ['dark red pixels do not pull green towards red', [...fill(10, [0, 200, 0, 255]), ...fill(566, [30, 0, 0, 255])], 7],
    ['averages before taking the hue', [...fill(288, [255, 0, 0, 255]), ...fill(288, [0, 0, 255, 255])], 9],
  ])('%s', (_name, pixels, expected) => {
    expect(themeIndexOfPixels(pixels)).toBe(expected);
  });
});
