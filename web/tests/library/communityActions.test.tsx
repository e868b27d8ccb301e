// The community actions' state over fake service operations: the like
// in-flight mark and the report dialog's timer.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import type { User } from 'firebase/auth';

const service = vi.hoisted(() => ({
  likes: [] as { key: string; likedNow: boolean; resolve: (stats: unknown) => void; reject: (error: Error) => void }[],
  reports: [] as unknown[],
}));
vi.mock('@/services/ai', () => ({ uploadLocalFile: vi.fn() }));
vi.mock('@/services/community', () => ({
  getPublicChannels: vi.fn(async () => []),
  publishChannel: vi.fn(),
  unpublishChannel: vi.fn(),
  postChannelLike: (key: string, likedNow: boolean) =>
    new Promise((resolve, reject) => service.likes.push({ key, likedNow, resolve, reject })),
  reportChannel: async (report: unknown) => {
    service.reports.push(report);
  },
}));

const { useCommunityActions } = await import('@/library/channels/useCommunityActions');
const { useChannels } = await import('@/library/channels/useChannels');

const user = { uid: 'u1', getIdToken: async () => 'token' } as unknown as User;

function mount() {
  return renderHook(() => {
    const channels = useChannels(false, undefined);
    const actions = useCommunityActions(channels, { playlists: [], setPlaylists: () => {}, setError: () => {} }, user);
    return { channels, actions };
  });
}

beforeEach(() => {
  service.likes = [];
  service.reports = [];
});
afterEach(() => vi.useRealTimers());

describe('community actions', () => {
  test('the in-flight mark follows the latest like; each answer clears only its own key', async () => {
    const { result } = mount();
    await act(async () => {
      void result.current.actions.toggleChannelLike('a');
    });
    expect(result.current.actions.likeInFlight).toBe('a');
    await act(async () => {
      void result.current.actions.toggleChannelLike('b');
    });
    expect(result.current.actions.likeInFlight).toBe('b');
    await act(async () => service.likes[0].resolve({ totalLikes: 1, hasLiked: true }));
    expect(result.current.actions.likeInFlight).toBe('b');
    await act(async () => service.likes[1].reject(new Error('down')));
    expect(result.current.actions.likeInFlight).toBeNull();
    expect(result.current.channels.stats).toEqual({ a: { totalLikes: 1, hasLiked: true }, b: { totalLikes: 0, hasLiked: false } });
  });

  test('closing the thank-you view early still clears the orange mark after 2 s', async () => {
    vi.useFakeTimers();
    const { result } = mount();
    act(() => result.current.actions.openReport('c1', 'Late Night'));
    act(() => result.current.actions.setReportReason('spam'));
    await act(async () => {
      await result.current.actions.submitReport();
    });
    expect(result.current.actions.report?.submitted).toBe(true);
    expect(result.current.actions.reportedKey).toBe('c1');
    act(() => result.current.actions.closeReport());
    expect(result.current.actions.reportedKey).toBe('c1');
    act(() => vi.advanceTimersByTime(2000));
    expect(result.current.actions.reportedKey).toBeNull();
    expect(service.reports).toEqual([{ channelId: 'c1', channelName: 'Late Night', reason: 'spam', details: '' }]);
  });
});
