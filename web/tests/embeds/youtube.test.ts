import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  postCommand,
  startYouTubeActivation,
  youtubeCommand,
  youtubeEmbedUrl,
  youtubeMessageEffect,
} from '@/player/embeds/youtube';
import { expectFadeThenHandOver, FakeMessages, YT } from './fakes';

function activate(durationSec: number) {
  const messages = new FakeMessages();
  const sent: string[] = [];
  const calls = { started: 0, fading: 0, handOver: 0 };
  const warnings: string[] = [];
  const end = startYouTubeActivation({
    videoId: 'vid',
    trackId: 'track-1',
    durationSec,
    send: (text) => sent.push(text),
    setStarted: () => (calls.started += 1),
    setFading: () => (calls.fading += 1),
    handOver: () => (calls.handOver += 1),
    messages,
    warn: (text) => warnings.push(text),
  });
  return { messages, sent, calls, warnings, end };
}

const info = (fields: Record<string, unknown>) => JSON.stringify({ event: 'infoDelivery', info: fields });

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('YouTube iframe address and commands', () => {
  it('builds the no-cookie address with the query in order and the origin encoded', () => {
    expect(youtubeEmbedUrl('abc_-1', 'http://localhost:3001')).toBe(
      'https://www.youtube-nocookie.com/embed/abc_-1?autoplay=1&playsinline=1&rel=0&modestbranding=1&enablejsapi=1&origin=http%3A%2F%2Flocalhost%3A3001',
    );
  });

  it('serialises the six commands with their members in order', () => {
    expect(youtubeCommand.listen()).toBe('{"event":"listening"}');
    expect(youtubeCommand.listenWithId('t1')).toBe('{"event":"listening","id":"t1"}');
    expect(youtubeCommand.load('v')).toBe('{"event":"command","func":"loadVideoById","args":["v",0]}');
    expect(youtubeCommand.play()).toBe('{"event":"command","func":"playVideo","args":[]}');
    expect(youtubeCommand.stop()).toBe('{"event":"command","func":"stopVideo","args":[]}');
    expect(youtubeCommand.askData()).toBe('{"event":"command","func":"getVideoData","args":[]}');
  });

  it('posts to the embed host only and survives a missing or failing frame', () => {
    const postMessage = vi.fn();
    postCommand({ contentWindow: { postMessage } }, 'x');
    expect(postMessage).toHaveBeenCalledWith('x', YT);
    expect(() => postCommand(null, 'x')).not.toThrow();
    expect(() => postCommand({ contentWindow: null }, 'x')).not.toThrow();
    const throwing = { contentWindow: { postMessage: () => { throw new Error('gone'); } } };
    expect(() => postCommand(throwing, 'x')).not.toThrow();
  });
});

describe('YouTube watchdog', () => {
  it.each([
    [0, 300_000],
    [8, 300_000],
    [10, 300_000],
    [200, 210_000],
  ])('a slide of %i s that never reports ends after %i ms', (duration, ms) => {
    const { calls } = activate(duration);
    expectFadeThenHandOver(calls, ms);
    vi.advanceTimersByTime(1_000_000);
    expect(calls.handOver).toBe(1);
  });

  it('re-arms for the reported duration + 10 s from the report', () => {
    const { messages, calls } = activate(200);
    vi.advanceTimersByTime(100_000);
    messages.post(YT, info({ duration: 215, currentTime: 3 }));
    vi.advanceTimersByTime(110_000); // the old 210-s mark has passed
    expect(calls.fading).toBe(0);
    expectFadeThenHandOver(calls, 225_000 - 110_000);
  });

  it('does not re-arm for the same duration, nor for a duration given as text', () => {
    const { messages, calls } = activate(200);
    vi.advanceTimersByTime(100_000);
    messages.post(YT, info({ duration: 200 }));
    messages.post(YT, info({ duration: '215' }));
    vi.advanceTimersByTime(110_000);
    expect(calls.fading).toBe(1);
  });
});

describe('YouTube kick and poll', () => {
  it('sets started and sends play 1.8 s after activation, and polls every second', () => {
    const { sent, calls } = activate(200);
    vi.advanceTimersByTime(1_000);
    expect(sent).toEqual([youtubeCommand.listenWithId('track-1'), youtubeCommand.askData()]);
    vi.advanceTimersByTime(800);
    expect(calls.started).toBe(1);
    expect(sent.at(-1)).toBe(youtubeCommand.play());
    vi.advanceTimersByTime(200);
    expect(sent.length).toBe(5);
  });

  it('clears everything when the activation ends, cancelling a hand-over in its fade', () => {
    const { messages, sent, calls, end } = activate(200);
    messages.post(YT, JSON.stringify({ event: 'onStateChange', info: 0 }));
    expect(calls.fading).toBe(1);
    end();
    expect(messages.listeners.size).toBe(0);
    vi.advanceTimersByTime(1_000_000);
    expect(calls.handOver).toBe(0);
    expect(sent).toEqual([]);
    messages.post(YT, JSON.stringify({ event: 'onStateChange', info: 0 }));
    expect(calls.fading).toBe(1);
  });
});

describe('YouTube message rules', () => {
  it.each([
    ['error 150 in info', { event: 'onError', info: 150 }, true],
    ['error "101" as text', { event: 'onError', info: '101' }, true],
    ['error code in data when info is absent', { event: 'onError', data: 153 }, true],
    ['error 1', { event: 'onError', info: 1 }, false],
    ['error without a code', { event: 'onError' }, false],
    ['state 0', { event: 'onStateChange', info: 0 }, true],
    ['state "0"', { event: 'onStateChange', info: '0' }, true],
    ['state 2', { event: 'onStateChange', info: 2 }, false],
    ['state missing', { event: 'onStateChange' }, false],
    ['infoDelivery state 0', { event: 'infoDelivery', info: { playerState: 0 } }, true],
    ['time at the end', { event: 'infoDelivery', info: { currentTime: 199.6 } }, true],
    ['time short of the end', { event: 'infoDelivery', info: { currentTime: 199.4 } }, false],
    ['time as text', { event: 'infoDelivery', info: { currentTime: '199.9' } }, false],
    ['infoDelivery without an object', { event: 'infoDelivery', info: 'x' }, false],
    ['unknown event', { event: 'onReady' }, false],
  ])('%s', (_name, payload, ends) => {
    expect(youtubeMessageEffect(payload, 200, 'v').end).toBe(ends);
  });

  it('uses a newly reported duration for the time rule', () => {
    const effect = youtubeMessageEffect({ event: 'infoDelivery', info: { duration: 100, currentTime: 99.7 } }, 0, 'v');
    expect(effect).toMatchObject({ end: true, rearmDuration: 100 });
    expect(youtubeMessageEffect({ event: 'infoDelivery', info: { currentTime: 5 } }, 0, 'v').end).toBe(false);
  });

  it('error 150 fades, then moves on after 600 ms, with the warning', () => {
    const { messages, calls, warnings } = activate(200);
    messages.post(YT, JSON.stringify({ event: 'onError', info: 150 }));
    expect(warnings).toEqual(['[YouTube Error] 150 | videoId: vid']);
    expect(calls.fading).toBe(1);
    vi.advanceTimersByTime(599);
    expect(calls.handOver).toBe(0);
    vi.advanceTimersByTime(1);
    expect(calls.handOver).toBe(1);
  });

  it('error 1 waits for the watchdog', () => {
    const { messages, calls } = activate(200);
    messages.post(YT, JSON.stringify({ event: 'onError', info: 1 }));
    vi.advanceTimersByTime(209_999);
    expect(calls.fading).toBe(0);
    vi.advanceTimersByTime(601);
    expect(calls.handOver).toBe(1);
  });

  it('hands over once for every end signal of one video', () => {
    const { messages, calls } = activate(200);
    messages.post(YT, JSON.stringify({ event: 'onStateChange', info: 0 }));
    messages.post(YT, info({ playerState: 0 }));
    messages.post(YT, info({ currentTime: 199.6, duration: 200 }));
    messages.post(YT, { event: 'onError', info: 150 });
    vi.advanceTimersByTime(1_000_000);
    expect(calls.fading).toBe(1);
    expect(calls.handOver).toBe(1);
  });

  it('sets started on state 1, as a change or inside infoDelivery', () => {
    const { messages, calls } = activate(200);
    messages.post(YT, JSON.stringify({ event: 'onStateChange', info: '1' }));
    messages.post(YT, info({ playerState: 1 }));
    expect(calls.started).toBe(2);
  });

  it('accepts objects as payloads and subdomains of both hosts', () => {
    for (const origin of ['https://www.youtube.com', 'https://youtube.com', 'https://m.youtube.com', YT]) {
      const { messages, calls } = activate(200);
      messages.post(origin, { event: 'onStateChange', info: 0 });
      expect(calls.fading, origin).toBe(1);
    }
  });

  it.each([
    ['another origin', 'https://evil.example', JSON.stringify({ event: 'onStateChange', info: 0 })],
    ['a look-alike host', 'https://notyoutube.com', JSON.stringify({ event: 'onStateChange', info: 0 })],
    ['plain http', 'http://www.youtube.com', JSON.stringify({ event: 'onStateChange', info: 0 })],
    ['an origin with a path', 'https://www.youtube.com/x', JSON.stringify({ event: 'onStateChange', info: 0 })],
    ['the opaque origin', 'null', JSON.stringify({ event: 'onStateChange', info: 0 })],
    ['text that is not JSON', YT, '{event: onStateChange'],
    ['a JSON number', YT, '0'],
    ['a JSON array', YT, '[{"event":"onStateChange","info":0}]'],
    ['null', YT, null],
    ['a huge payload', YT, JSON.stringify({ event: 'onStateChange', info: 0, pad: 'x'.repeat(2_000_000) })],
    ['missing info', YT, JSON.stringify({ event: 'infoDelivery' })],
    ['an origin that is not text', 42, JSON.stringify({ event: 'onStateChange', info: 0 })],
  ])('ignores %s', (_name, origin, data) => {
    const { messages, calls } = activate(200);
    expect(() => messages.post(origin as string, data)).not.toThrow();
    vi.advanceTimersByTime(209_000);
    expect(calls.fading).toBe(0);
  });
});
