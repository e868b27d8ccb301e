'use client';

// State and small helpers both screens keep alike: the shuffle flag, one
// meta object per channel, the channels the library lists, how a played
// track list is ordered and remembered, and the feed's state for the
// browser tests' hook.
import { useCallback, useMemo, useRef, useState } from 'react';
import { builtinChannels, channelMetaFor } from '@/player/channels';
import type { Feed } from '@/player/feed/useFeed';
import { orderTrackList } from '@/player/feed/queue';
import { readShuffleFlag, savePlayContext, storeShuffleFlag } from '@/player/playContext';
import type { Track } from '@/player/track';

/** The built-in channels as the library lists them. */
export const LIBRARY_CHANNELS = builtinChannels.map(({ slug, name, label, accent }) => ({ slug, name, label, accent }));

/** The stored shuffle flag, its current copy for handlers, and its toggle. */
export function useShuffleFlag() {
  const [isShuffle, setIsShuffle] = useState(readShuffleFlag);
  const shuffleRef = useRef(isShuffle);
  shuffleRef.current = isShuffle;
  const toggleShuffle = useCallback(() => {
    const next = !shuffleRef.current;
    shuffleRef.current = next;
    storeShuffleFlag(next);
    setIsShuffle(next);
  }, []);
  return { isShuffle, shuffleRef, toggleShuffle };
}

/** One meta object per channel (a list's slides are named after the list). */
export function useChannelMeta(playlistName: string) {
  return useMemo(() => {
    const cache = new Map<string, ReturnType<typeof channelMetaFor>>();
    return (slug: string) => {
      let meta = cache.get(slug);
      if (!meta) {
        meta = channelMetaFor(slug, playlistName);
        cache.set(slug, meta);
      }
      return meta;
    };
  }, [playlistName]);
}

/** A played track list in its order, remembered as the play context: the ordered list and its name. */
export function rememberTrackList(
  tracks: Track[],
  startIndex: number,
  shuffle: boolean,
  playlistId: string | undefined,
  listName: string | undefined,
): { ordered: Track[]; name: string } {
  const ordered = orderTrackList(tracks, startIndex, shuffle);
  const name = listName || 'Playlist';
  savePlayContext({ type: 'playlist', id: playlistId || 'custom', name, tracks: ordered });
  return { ordered, name };
}

/** The feed's state that browser tests read through the test hook. */
export function feedTestState(feed: Pick<Feed, 'activeRef' | 'selectedRef' | 'playingRef' | 'slidesRef'>) {
  return {
    activeIndex: feed.activeRef.current,
    selectedChannelSlug: feed.selectedRef.current,
    isPlaying: feed.playingRef.current,
    slideIds: feed.slidesRef.current.map((slide) => slide.id),
    channelSlugs: feed.slidesRef.current.map((slide) => slide.channelSlug),
  };
}
