import { afterEach, describe, expect, test, vi } from 'vitest';
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { useState } from 'react';
import { playlistMeta } from '@/player/channels';
import { TrackCard, cardKind } from '@/player/feed/TrackCard';
import { ActionColumn } from '@/player/feed/ActionColumn';
import type { Slide } from '@/player/track';
import { cardProps, cardTrack } from './cardProps';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('kinds of card', () => {
  test.each([
    { name: 'catalog audio', track: cardTrack, kind: 'audio', record: true, controls: true },
    { name: 'YouTube', track: { ...cardTrack, audioUrl: 'yt:abc', youtubeId: 'abc' }, kind: 'video', record: false, controls: false },
    { name: 'Facebook', track: { ...cardTrack, audioUrl: 'fb:9', facebookId: '9' }, kind: 'video', record: false, controls: false },
    { name: 'saved TikTok video', track: { ...cardTrack, audioUrl: '', isVideo: true, tiktokId: '77' }, kind: 'video', record: false, controls: false },
    { name: 'local video', track: { ...cardTrack, audioUrl: 'asset:/v.mp4', source: 'local', isVideo: true }, kind: 'video', record: false, controls: true },
  ])('$name', ({ track, kind, record, controls }) => {
    const { container } = render(<TrackCard {...cardProps({ track: track as Slide })} />);
    expect(cardKind(track as Slide)).toBe(kind);
    expect(container.querySelector('[data-vinyl]') !== null).toBe(record);
    expect(container.querySelector('[data-controls]') !== null).toBe(controls);
    expect(container.querySelector('[data-sound-bars]') !== null).toBe(record);
  });

  test('an active video card is black; the chip reads the label, or the list name on a list slide', () => {
    const { container, rerender } = render(<TrackCard {...cardProps({ track: { ...cardTrack, youtubeId: 'a', audioUrl: 'yt:a' } })} />);
    expect((container.querySelector('[data-track-card]') as HTMLElement).style.background).toBe('rgb(0, 0, 0)');
    expect(container.querySelector('[data-channel-chip]')?.textContent).toBe('m/background-music');
    rerender(<TrackCard {...cardProps({ track: { ...cardTrack, channelSlug: 'playlist' }, channelMeta: { ...playlistMeta, name: 'Evening', label: 'Evening' } })} />);
    expect(container.querySelector('[data-channel-chip]')?.textContent).toBe('Evening');
  });

  test('a local file shows its badge; a track without texts shows the channel and "Track " + 6 characters', () => {
    const { container, rerender } = render(<TrackCard {...cardProps({ track: { ...cardTrack, source: 'local' } })} />);
    expect(container.textContent).toContain('Local file');
    rerender(<TrackCard {...cardProps({ track: { ...cardTrack, title: '', artist: '', id: 'abcdef123456' } })} />);
    expect(container.querySelector('[data-untitled]')?.textContent).toBe('Background MusicTrack 123456');
    expect(container.textContent).not.toContain('Local file');
  });
});

describe('controls', () => {
  test('download label below 100 and at 100; no back button or time while downloading', () => {
    const { container, rerender } = render(<TrackCard {...cardProps({ downloadProgress: 99 })} />);
    expect(container.querySelector('[data-download-label]')?.textContent).toBe('⬇ 99%');
    expect(container.querySelector('[title="-10s"]')).toBeNull();
    expect(container.querySelector('[data-elapsed]')).toBeNull();
    rerender(<TrackCard {...cardProps({ downloadProgress: 100 })} />);
    expect(container.querySelector('[data-download-label]')?.textContent).toBe('✓');
    rerender(<TrackCard {...cardProps({ downloadProgress: undefined, currentTime: 65.9 })} />);
    expect(container.querySelector('[data-seek-bar]')).not.toBeNull();
    expect(container.querySelector('[data-elapsed]')?.textContent).toBe('1:05');
  });

  test('−10 s never goes below 0; no back button for an unknown length', () => {
    const onSeek = vi.fn();
    const { container, rerender } = render(<TrackCard {...cardProps({ currentTime: 25, onSeek })} />);
    fireEvent.click(container.querySelector('[title="-10s"]')!);
    rerender(<TrackCard {...cardProps({ currentTime: 4, onSeek })} />);
    fireEvent.click(container.querySelector('[title="-10s"]')!);
    expect(onSeek.mock.calls).toEqual([[15], [0]]);
    rerender(<TrackCard {...cardProps({ duration: 0, onSeek })} />);
    expect(container.querySelector('[title="-10s"]')).toBeNull();
  });

  test('mute remembers the last volume above 0 and restores it; the slider reports every change', () => {
    const changes: number[] = [];
    function Harness() {
      const [volume, setVolume] = useState(0.8);
      return (
        <TrackCard
          {...cardProps({
            volume,
            onVolumeChange: (value) => {
              changes.push(value);
              setVolume(value);
            },
          })}
        />
      );
    }
    const { container } = render(<Harness />);
    const slider = container.querySelector('[data-volume]') as HTMLInputElement;
    const mute = container.querySelector('[data-mute]')!;
    fireEvent.change(slider, { target: { value: '0.35' } });
    fireEvent.click(mute);
    expect(slider.value).toBe('0');
    fireEvent.click(mute);
    fireEvent.change(slider, { target: { value: '0' } });
    fireEvent.click(mute);
    expect(changes).toEqual([0.35, 0, 0.35, 0, 0.35]);
  });

  test('a click on the record toggles play with feedback that clears 800 ms after the last click', () => {
    vi.useFakeTimers();
    const onTogglePlay = vi.fn();
    const { container } = render(<TrackCard {...cardProps({ onTogglePlay })} />);
    fireEvent.click(container.querySelector('[data-vinyl-button]')!);
    expect(container.querySelector('[data-tap-feedback]')?.getAttribute('data-tap-feedback')).toBe('pause');
    act(() => vi.advanceTimersByTime(500));
    fireEvent.click(container.querySelector('[data-vinyl-button]')!);
    act(() => vi.advanceTimersByTime(500));
    expect(container.querySelector('[data-tap-feedback]')).not.toBeNull();
    act(() => vi.advanceTimersByTime(300));
    expect(container.querySelector('[data-tap-feedback]')).toBeNull();
    expect(onTogglePlay).toHaveBeenCalledTimes(2);
  });
});

test('action column labels count the user\'s own like and save', () => {
  const noop = () => {};
  const { container, rerender } = render(
    <ActionColumn trackId="1" likesCount={0} savesCount={0} isLiked={false} isSaved={false} onLike={noop} onSave={noop} onShare={noop} isDark />,
  );
  const label = (name: string) => container.querySelector(`[data-action-label="${name}"]`)?.textContent;
  expect([label('like'), label('save'), label('share')]).toEqual(['0', '0', 'Share']);
  rerender(<ActionColumn trackId="1" likesCount={999} savesCount={1499} isLiked isSaved onLike={noop} onSave={noop} onShare={noop} isDark />);
  expect([label('like'), label('save')]).toEqual(['1K', '1.5K']);
});
