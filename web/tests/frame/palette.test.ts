import { describe, expect, it } from 'vitest';
import { accentPalette, sidebarGradient } from '@/app/providers/accentPalette';
import { isTouchDevice } from '@/app/frame/device';
import { availableVersion } from '@/app/frame/updates';
import { describeError } from '@/app/frame/CrashBoundary';

describe('accentPalette', () => {
  it('has twelve rows whose components equal their accent colour', () => {
    expect(accentPalette).toHaveLength(12);
    for (const row of accentPalette) {
      expect(row.accent).toMatch(/^#[0-9a-f]{6}$/);
      const hex = [row.r, row.g, row.b].map((c) => c.toString(16).padStart(2, '0')).join('');
      expect(`#${hex}`).toBe(row.accent);
    }
    expect(accentPalette.map((r) => r.name)).toEqual([
      'Indigo', 'Blue', 'Violet', 'Teal', 'Navy', 'Rose', 'Orange', 'Green', 'Cyan', 'Fuchsia', 'Grape', 'Slate',
    ]);
  });
});

describe('sidebarGradient', () => {
  it('builds the three layers of a row', () => {
    expect(sidebarGradient(0)).toBe(
      'radial-gradient(circle at top left, rgba(79,70,229,0.28), transparent 36%), ' +
        'radial-gradient(circle at bottom right, rgba(79,70,229,0.14), transparent 34%), ' +
        'linear-gradient(180deg, rgba(8,12,28,0.98) 0%, rgba(6,10,22,0.98) 100%)',
    );
  });

  it('takes the index modulo 12', () => {
    expect(sidebarGradient(13)).toBe(sidebarGradient(1));
    expect(sidebarGradient(12)).toBe(sidebarGradient(0));
    expect(sidebarGradient(1)).toContain('rgba(37,99,235,0.28)');
  });
});

describe('isTouchDevice', () => {
  const desktopUa =
    'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.6 Safari/605.1.15';
  it.each([
    [0, desktopUa, false],
    [1, desktopUa, false],
    [2, desktopUa, true],
    [10, desktopUa, true],
    [0, 'Mozilla/5.0 (Linux; Android 14; Pixel 8)', true],
    [0, 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)', true],
    [0, 'mozilla/5.0 (ipad; cpu os 17_0)', true],
    [0, 'Opera/9.80 (J2ME/MIDP; Opera Mini/9.80)', true],
  ])('maxTouchPoints %d, %s → %s', (points, ua, expected) => {
    expect(isTouchDevice(points, ua)).toBe(expected);
  });
});

describe('availableVersion', () => {
  it.each([
    [{ available: true, version: '1.2.0', currentVersion: '1.0.3', body: '' }, '1.2.0'],
    [{ available: true, version: '' }, null],
    [{ available: true }, null],
    [{ available: false }, null],
    [{ available: 'true', version: '1.2.0' }, null],
    [null, null],
    ['1.2.0', null],
  ])('%j → %j', (answer, expected) => {
    expect(availableVersion(answer)).toBe(expected);
  });
});

describe('describeError', () => {
  it.each([
    [new TypeError('x is undefined'), 'TypeError: x is undefined'],
    [new Error('boom'), 'Error: boom'],
    ['plain text', 'plain text'],
  ])('%s → %s', (error, text) => {
    expect(describeError(error)).toBe(text);
  });
});
