import { describe, expect, it } from 'vitest';
import { embedOrigin, originOfHost } from '@/player/embeds/hosts';
import { facebookPlacement, layerPlacement, youtubePlacement } from '@/player/embeds/placement';

const scroller = { left: 320, top: 72, width: 960, height: 728 };
const card = { left: 605, top: 96, width: 390, height: 680 };

describe('layer placement', () => {
  it('expanded covers the scroller above the sidebar', () => {
    expect(layerPlacement(true, scroller)).toEqual({ ...scroller, zIndex: 450 });
  });

  it('card mode leaves 88 px at the top and 130 px at the bottom', () => {
    expect(layerPlacement(false, card)).toEqual({ left: 605, top: 184, width: 390, height: 680 - 218, zIndex: 20 });
    expect(layerPlacement(false, { ...card, height: 100 }).height).toBe(0);
  });

  it('YouTube waits for its rectangle; Facebook falls back to the window', () => {
    expect(youtubePlacement(true, null, card)).toBeNull();
    expect(youtubePlacement(false, scroller, null)).toBeNull();
    expect(youtubePlacement(false, scroller, card)?.top).toBe(184);
    const win = { width: 1000, height: 700 };
    expect(facebookPlacement(true, null, null, win)).toEqual({ left: 0, top: 0, width: 1000, height: 700, zIndex: 450 });
    expect(facebookPlacement(false, null, null, win)).toEqual({ left: 0, top: 88, width: 1000, height: 482, zIndex: 20 });
  });
});

describe('embed origin and message origins', () => {
  it('takes the page origin, else the local server in the shell, else the web site', () => {
    expect(embedOrigin('http://127.0.0.1:5000', false)).toBe('http://127.0.0.1:5000');
    expect(embedOrigin('null', true)).toBe('http://localhost:3001');
    expect(embedOrigin('asset://x', false, 'https://site.example')).toBe('https://site.example');
  });

  it.each([
    ['https://www.youtube.com', true],
    ['https://youtube.com', true],
    ['https://a.b.youtube.com', true],
    ['https://youtube.com:444', false],
    ['http://youtube.com', false],
    ['https://evilyoutube.com', false],
    ['https://youtube.com.evil.example', false],
    ['https://user@youtube.com', false],
    ['', false],
  ])('%s belongs to YouTube: %s', (origin, expected) => {
    expect(originOfHost(origin, 'https://www.youtube.com')).toBe(expected);
  });

  it('a loopback stand-in host admits its own origin only', () => {
    expect(originOfHost('http://127.0.0.1:4100', 'http://127.0.0.1:4100')).toBe(true);
    expect(originOfHost('http://127.0.0.1:4101', 'http://127.0.0.1:4100')).toBe(false);
    expect(originOfHost('https://127.0.0.1:4100', 'http://127.0.0.1:4100')).toBe(false);
  });
});
