// @vitest-environment node
// Node's own base64 encoder stands in for the browser's (jsdom's is far slower).
import { describe, expect, it } from 'vitest';
import { bytesToBase64, importResultToTrack, searchStamp, uploadRequest } from '@/services/ai';
import { credentialedServiceUrl, releaseProblems } from '@/settings';

describe('service base URLs', () => {
  it.each([
    ['https://community.pavix.app', 'https://community.pavix.app'],
    ['https://ai.pavix.app/', 'https://ai.pavix.app'],
    ['http://127.0.0.1:4100//', 'http://127.0.0.1:4100'],
    ['http://localhost:4100', 'http://localhost:4100'],
    ['http://[::1]:4100', 'http://[::1]:4100'],
  ])('accepts %s', (value, expected) => {
    expect(credentialedServiceUrl(value, 'NEXT_PUBLIC_AI_SERVICE_URL')).toBe(expected);
  });

  it.each(['http://ai.pavix.app', 'http://192.168.1.5:4100', 'http://127.0.0.1.example.com', 'ftp://127.0.0.1', 'ai.pavix.app'])(
    'refuses %s, naming the variable',
    (value) => {
      expect(() => credentialedServiceUrl(value, 'NEXT_PUBLIC_AI_SERVICE_URL')).toThrow(/NEXT_PUBLIC_AI_SERVICE_URL/);
    },
  );
});

describe('release build addresses', () => {
  const real = {
    NEXT_PUBLIC_COMMUNITY_SERVICE_URL: 'https://community.example.org',
    NEXT_PUBLIC_AI_SERVICE_URL: 'https://ai.example.org',
    NEXT_PUBLIC_CONTENT_HOST: 'https://cdn.example.org',
    NEXT_PUBLIC_FIREBASE_AUTH_EMULATOR_URL: '',
  };

  it('accepts real hosts', () => {
    expect(releaseProblems(real)).toEqual([]);
  });

  it.each([
    ['NEXT_PUBLIC_CONTENT_HOST', 'http://127.0.0.1:45123', /loopback/],
    ['NEXT_PUBLIC_AI_SERVICE_URL', 'http://localhost:4100', /loopback/],
    ['NEXT_PUBLIC_COMMUNITY_SERVICE_URL', 'https://community.pavix.app', /placeholder/],
    ['NEXT_PUBLIC_CONTENT_HOST', 'https://media.pavix.app', /placeholder/],
    ['NEXT_PUBLIC_FIREBASE_AUTH_EMULATOR_URL', 'http://127.0.0.1:9099', /emulator/i],
  ])('refuses %s=%s, naming it', (variable, value, reason) => {
    const problems = releaseProblems({ ...real, [variable]: value });
    expect(problems).toHaveLength(1);
    expect(problems[0]).toContain(variable);
    expect(problems[0]).toMatch(reason);
  });
});

describe('upload body', () => {
  it('encodes a large file without overflowing the stack, byte for byte', () => {
    // Past the size at which one call with every byte as an argument overflows the stack.
    const bytes = new Uint8Array(512 * 1024 + 7);
    for (let i = 0; i < bytes.length; i += 1) bytes[i] = (i * 31 + 7) & 0xff;
    expect(bytesToBase64(bytes)).toBe(Buffer.from(bytes).toString('base64'));
    expect(bytesToBase64(new Uint8Array([0xff, 0x00]))).toBe('/wA=');
    expect(bytesToBase64(new Uint8Array())).toBe('');
  });

  it('replaces only absent or null metadata', () => {
    expect(uploadRequest('QQ==', 'a.mp3')).toEqual({
      audio_base64: 'QQ==',
      filename: 'a.mp3',
      title: 'a.mp3',
      artist: '',
      duration_sec: 0,
      cover_url: '',
      source_track_id: '',
    });
    const given = uploadRequest('QQ==', 'a.mp3', { title: '', artist: null, durationSec: 12, coverUrl: 'https://c/1.jpg', sourceTrackId: 't1' });
    expect(given).toMatchObject({ title: '', artist: '', duration_sec: 12, cover_url: 'https://c/1.jpg', source_track_id: 't1' });
    expect(Object.keys(given)).toEqual(['audio_base64', 'filename', 'title', 'artist', 'duration_sec', 'cover_url', 'source_track_id']);
  });
});

describe('AI-service records', () => {
  it('an import result becomes a track; empty texts read "Unknown"', () => {
    const base = { track_id: 'i1', audio_url: 'https://a/1.mp3', duration_sec: 90, source: 'youtube' };
    expect(importResultToTrack({ ...base, title: '', artist: '' })).toEqual({
      id: 'i1',
      title: 'Unknown',
      artist: 'Unknown',
      audioUrl: 'https://a/1.mp3',
      durationSec: 90,
      source: 'youtube',
    });
    expect(importResultToTrack({ ...base, title: 'T', artist: 'A', cover_url: 'https://c/1.jpg' })).toMatchObject({
      title: 'T',
      artist: 'A',
      thumbnailUrl: 'https://c/1.jpg',
    });
  });

  it('search stamps keep increasing within one millisecond', () => {
    const stamps = Array.from({ length: 50 }, () => searchStamp());
    for (let i = 1; i < stamps.length; i += 1) expect(stamps[i]).toBeGreaterThan(stamps[i - 1]);
    expect(Math.abs(stamps[0] - Date.now())).toBeLessThan(1000);
  });
});
