import { describe, expect, it } from 'vitest';
import { convertFileSrc } from '@/shell/asset-url';

describe('convertFileSrc', () => {
  it.each([
    ['/home/ana/Music/song.mp3', 'http://asset.localhost/%2Fhome%2Fana%2FMusic%2Fsong.mp3'],
    // Spaces, non-ASCII letters (UTF-8), "#", "?", "%" and "+" are encoded; the unreserved marks stay.
    ['/home/ana/My Music/Bản nhạc #1?.mp3', 'http://asset.localhost/%2Fhome%2Fana%2FMy%20Music%2FB%E1%BA%A3n%20nh%E1%BA%A1c%20%231%3F.mp3'],
    ["/x/a-b_c.d!e~f*g'h(i)j", "http://asset.localhost/%2Fx%2Fa-b_c.d!e~f*g'h(i)j"],
    ['/x/100%+&=;,:@$.wav', 'http://asset.localhost/%2Fx%2F100%25%2B%26%3D%3B%2C%3A%40%24.wav'],
    ['C:\\Users\\ana\\song.mp3', 'http://asset.localhost/C%3A%5CUsers%5Cana%5Csong.mp3'],
    ['', 'http://asset.localhost/'],
  ])('%s', (path, url) => {
    expect(convertFileSrc(path)).toBe(url);
  });

  it('names another protocol host when asked', () => {
    expect(convertFileSrc('/a b', 'stream')).toBe('http://stream.localhost/%2Fa%20b');
  });

  it('never makes a URL that begins with "asset:" and keeps the path as the last piece', () => {
    const url = convertFileSrc('/home/ana/a/b/c.mp3');
    expect(url.startsWith('asset:')).toBe(false);
    expect(decodeURIComponent(url.slice(url.lastIndexOf('/') + 1))).toBe('/home/ana/a/b/c.mp3');
  });
});
