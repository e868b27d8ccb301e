import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { facebookPluginUrl, isFacebookEndMessage, startFacebookActivation } from '@/player/embeds/facebook';
import { startTikTokTimer, tiktokEmbedUrl } from '@/player/embeds/tiktok';
import { expectFadeThenHandOver, FakeMessages, FB } from './fakes';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function activateFacebook(durationSec: number | undefined) {
  const messages = new FakeMessages();
  const calls = { fading: 0, handOver: 0 };
  const end = startFacebookActivation({
    durationSec,
    setFading: () => (calls.fading += 1),
    handOver: () => (calls.handOver += 1),
    messages,
  });
  return { messages, calls, end };
}

describe('facebookPluginUrl', () => {
  it('addresses a video page, muted', () => {
    expect(facebookPluginUrl('123', false, true)).toBe(
      'https://www.facebook.com/plugins/video.php?href=https%3A%2F%2Fwww.facebook.com%2Fwatch%3Fv%3D123&show_text=false&autoplay=1&muted=1&loop=0',
    );
  });
  it('addresses a reel page, with sound', () => {
    expect(facebookPluginUrl('987', true, false)).toBe(
      'https://www.facebook.com/plugins/video.php?href=https%3A%2F%2Fwww.facebook.com%2Freel%2F987&show_text=false&autoplay=1&muted=0&loop=0',
    );
  });
});

describe('Facebook end messages', () => {
  it.each([
    ['VIDEO_END', true],
    ['{"type":"video:end"}', true],
    ['Video Ended', true],
    ['video-ended', true],
    ['playback-end', true],
    ['PLAYBACK END', true],
    ['finished_playing', true],
    ['FinishedPlaying', true],
    ['paused', false],
    ['video_start', false],
    ['', false],
  ])('%s → %s', (text, ends) => {
    expect(isFacebookEndMessage(text)).toBe(ends);
  });

  it('reads objects as their JSON text and ignores what cannot be text', () => {
    expect(isFacebookEndMessage({ type: 'Video Ended' })).toBe(true);
    expect(isFacebookEndMessage({ type: 'paused' })).toBe(false);
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    expect(isFacebookEndMessage(cyclic)).toBe(false);
    expect(isFacebookEndMessage(undefined)).toBe(false);
    expect(isFacebookEndMessage(10n)).toBe(false);
  });
});

describe('Facebook activation', () => {
  it.each([
    [30, 35_000],
    [0, 180_000],
    [10, 180_000],
    [undefined, 180_000],
    [Number.NaN, 180_000],
  ])('a slide of %s s ends by the watchdog after %i ms', (duration, ms) => {
    const { calls } = activateFacebook(duration);
    expectFadeThenHandOver(calls, ms);
  });

  it('ends on an end message of the plugin, once, and not on "paused"', () => {
    const { messages, calls } = activateFacebook(30);
    messages.post(FB, 'paused');
    expect(calls.fading).toBe(0);
    messages.post(FB, 'VIDEO_END');
    messages.post('https://web.facebook.com', 'Video Ended');
    vi.advanceTimersByTime(600);
    expect(calls).toEqual({ fading: 1, handOver: 1 });
    vi.advanceTimersByTime(1_000_000);
    expect(calls.handOver).toBe(1);
  });

  it('ignores other origins and huge texts', () => {
    const { messages, calls } = activateFacebook(30);
    messages.post('https://evil.example', 'VIDEO_END');
    messages.post('https://facebook.com.evil.example', 'VIDEO_END');
    messages.post(FB, `${'x'.repeat(2_000_000)}VIDEO_END`);
    expect(calls.fading).toBe(0);
  });

  it('ending the activation cancels the watchdog and a hand-over in its fade', () => {
    const { messages, calls, end } = activateFacebook(30);
    messages.post(FB, 'playback-end');
    end();
    vi.advanceTimersByTime(1_000_000);
    expect(calls).toEqual({ fading: 1, handOver: 0 });
    expect(messages.listeners.size).toBe(0);
  });
});

describe('TikTok', () => {
  it('builds the embed address', () => {
    expect(tiktokEmbedUrl('7300')).toBe('https://www.tiktok.com/embed/v2/7300?autoplay=1&loop=0&refer=embed');
  });

  it('a 60-s video fades at 63 s and moves on at 63.6 s, once', () => {
    const calls = { fading: 0, ended: 0 };
    startTikTokTimer({ durationSec: 60, setFading: () => (calls.fading += 1), onEnded: () => (calls.ended += 1) });
    vi.advanceTimersByTime(62_999);
    expect(calls.fading).toBe(0);
    vi.advanceTimersByTime(1);
    expect(calls.fading).toBe(1);
    vi.advanceTimersByTime(599);
    expect(calls.ended).toBe(0);
    vi.advanceTimersByTime(1);
    expect(calls.ended).toBe(1);
    vi.advanceTimersByTime(1_000_000);
    expect(calls).toEqual({ fading: 1, ended: 1 });
  });

  it.each([10, 0, undefined])('a video of %s s never moves on by itself', (duration) => {
    const calls = { fading: 0, ended: 0 };
    startTikTokTimer({ durationSec: duration, setFading: () => (calls.fading += 1), onEnded: () => (calls.ended += 1) });
    vi.advanceTimersByTime(10_000_000);
    expect(calls).toEqual({ fading: 0, ended: 0 });
  });

  it('clearing the timer during the fade cancels the hand-over', () => {
    const calls = { fading: 0, ended: 0 };
    const clear = startTikTokTimer({ durationSec: 60, setFading: () => (calls.fading += 1), onEnded: () => (calls.ended += 1) });
    vi.advanceTimersByTime(63_300);
    clear();
    vi.advanceTimersByTime(1_000_000);
    expect(calls).toEqual({ fading: 1, ended: 0 });
  });
});
