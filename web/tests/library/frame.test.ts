import { describe, expect, test } from 'vitest';
import { clampPanelWidth, hoverCardPosition, panelGeometry } from '@/library/frame/geometry';
import { firstTab, nextAccent } from '@/library/frame/tabs';
import { menuPosition } from '@/library/playlists/dialogs';

describe('panel geometry', () => {
  test.each([
    { name: 'narrow, closed', input: { narrow: true, isOpen: false, desktopCollapsed: false, leftOffset: 0, topOffset: 72 }, out: { left: 0, top: 72, width: 300, shown: false } },
    { name: 'narrow, open, offset ignored', input: { narrow: true, isOpen: true, desktopCollapsed: false, leftOffset: 90 }, out: { left: 0, top: 0, width: 300, shown: true } },
    { name: 'wide, pinned feed', input: { narrow: false, isOpen: false, desktopCollapsed: false, leftOffset: 0, topOffset: 72 }, out: { left: 0, top: 72, width: 320, shown: true } },
    { name: 'wide, no offset given', input: { narrow: false, isOpen: false, desktopCollapsed: false }, out: { left: 52, top: 0, width: 320, shown: true } },
    { name: 'wide, collapsed', input: { narrow: false, isOpen: false, desktopCollapsed: true, leftOffset: 0 }, out: { left: 0, top: 0, width: 320, shown: false } },
    { name: 'wide, collapsed but open', input: { narrow: false, isOpen: true, desktopCollapsed: true, leftOffset: 0 }, out: { left: 0, top: 0, width: 320, shown: true } },
  ])('$name', ({ input, out }) => {
    expect(panelGeometry({ width: 320, ...input })).toEqual(out);
  });

  test('the handle keeps the width within 260..540', () => {
    expect([100, 259, 260, 400, 540, 541, 2000].map(clampPanelWidth)).toEqual([260, 260, 260, 400, 540, 540, 540]);
  });

  test('the hover card sits 10 px right of the panel, its middle at the row', () => {
    expect(hoverCardPosition(0, 320, 200)).toEqual({ left: 330, top: 164 });
    expect(hoverCardPosition(undefined, 300, 100)).toEqual({ left: 362, top: 64 });
  });

  test('the context menu stays inside the window', () => {
    expect(menuPosition(50, 60, 1280, 800)).toEqual({ left: 50, top: 60 });
    expect(menuPosition(1279, 799, 1280, 800)).toEqual({ left: 1080, top: 700 });
  });
});

describe('first tab and accent rotation', () => {
  test.each([
    { stored: { type: 'playlist', id: 'p', tracks: [] }, tab: 'playlists' },
    { stored: { type: 'channel', slug: 'rap-tiktok' }, tab: 'channels' },
    { stored: undefined, tab: 'channels' },
    { stored: 'playlist', tab: 'channels' },
    { stored: null, tab: 'channels' },
    { stored: [{ type: 'playlist' }], tab: 'channels' },
  ])('$stored opens $tab', ({ stored, tab }) => {
    expect(firstTab(stored)).toBe(tab);
  });

  test('twelve steps pass every palette entry once and come back to the first', () => {
    const seen: number[] = [];
    let index = 0;
    for (let step = 0; step < 12; step++) {
      seen.push(index);
      index = nextAccent(index);
    }
    expect(new Set(seen).size).toBe(12);
    expect(index).toBe(0);
  });
});
