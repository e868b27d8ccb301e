// The TikTok video feed's screen in jsdom: texts in Vietnamese by default,
// the play/pause flash, and a refused unmuted play that mutes again.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import TikTokVideoFeed from '@/feeds/tiktok/TikTokVideoFeed';
import { FLASH_MS } from '@/feeds/tiktok/useTikTokFeed';
import { sharedFeedVideo } from '@/feeds/tiktok/videoStore';

const channelBody = {
  items: [1, 2, 3].map((n) => ({ id: `7${String(n).padStart(18, '0')}`, coverUrl: null, videoUrl: `https://v/${n}.mp4`, hasVideo: true, caption: `clip ${n}` })),
};

let playOutcome: 'play' | 'refuse';
let refusedAfterMute = false;

beforeEach(() => {
  vi.stubGlobal('IntersectionObserver', class {
    observe() {}
    disconnect() {}
  });
  vi.stubGlobal('fetch', vi.fn(async (input: RequestInfo | URL) => {
    if (String(input).startsWith('/data/channels/')) return Response.json(channelBody);
    return new Response(new Blob(['v']));
  }));
  URL.createObjectURL = vi.fn(() => 'blob:x');
  URL.revokeObjectURL = vi.fn();
  playOutcome = 'play';
  const video = sharedFeedVideo();
  let paused = true;
  Object.defineProperty(video, 'paused', { configurable: true, get: () => paused });
  video.play = vi.fn(() => {
    if (playOutcome === 'refuse' && !video.muted) {
      refusedAfterMute = true;
      return Promise.reject(new DOMException('not allowed', 'NotAllowedError'));
    }
    paused = false;
    video.dispatchEvent(new Event('play'));
    return Promise.resolve();
  });
  video.pause = vi.fn(() => {
    paused = true;
    video.dispatchEvent(new Event('pause'));
  });
  video.load = vi.fn();
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

async function renderFeed(props: Parameters<typeof TikTokVideoFeed>[0] = {}) {
  vi.useFakeTimers();
  render(<TikTokVideoFeed {...props} />);
  expect(screen.getByText(props.isVietnamese === false ? 'Loading...' : 'Đang tải...')).toBeTruthy();
  // The channel files arrive, then the first slide takes the video.
  await act(() => vi.advanceTimersByTimeAsync(0));
  await act(() => vi.advanceTimersByTimeAsync(150));
}

describe('TikTokVideoFeed', () => {
  it('speaks Vietnamese without isVietnamese and shows its empty text when no channel loads', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response('', { status: 500 })));
    await renderFeed();
    expect(screen.getByText('Không có video')).toBeTruthy();
  });

  it('a tap pauses and plays with an 800 ms flash; the badge shows while paused', async () => {
    await renderFeed();
    const video = sharedFeedVideo();
    expect(video.closest('[data-tiktok-slide="0"]')).not.toBeNull();
    expect(video.paused).toBe(false);
    const slide = document.querySelector('[data-tiktok-slide="0"]') as HTMLElement;

    fireEvent.click(slide);
    expect(video.paused).toBe(true);
    expect(document.querySelector('[data-tiktok-flash="pause"]')).not.toBeNull();
    expect(document.querySelector('[data-tiktok-play-badge]')).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(FLASH_MS));
    expect(document.querySelector('[data-tiktok-flash]')).toBeNull();
    expect(document.querySelector('[data-tiktok-play-badge]')).not.toBeNull();

    fireEvent.click(slide);
    expect(video.paused).toBe(false);
    expect(document.querySelector('[data-tiktok-flash="play"]')).not.toBeNull();
  });

  it('an unmute whose play is refused mutes again', async () => {
    await renderFeed({ isVietnamese: false });
    const video = sharedFeedVideo();
    playOutcome = 'refuse';
    fireEvent.click(screen.getByRole('button', { name: 'Unmute' }));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(refusedAfterMute).toBe(true);
    expect(video.muted).toBe(true);
    expect(screen.getByRole('button', { name: 'Unmute' })).toBeTruthy();

    playOutcome = 'play';
    fireEvent.click(screen.getByRole('button', { name: 'Unmute' }));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(video.muted).toBe(false);
    expect(screen.getByRole('button', { name: 'Mute' })).toBeTruthy();
  });
});
