// State and handlers of the TikTok video feed: loading the channels, the
// active slide with the shared video element, programmatic moves, prefetch,
// play/pause, mute and saving into a cloud playlist.
import { useCallback, useEffect, useRef, useState } from 'react';
import { addTrackToPlaylist, listPlaylists, type Playlist } from '@/services/community';
import { loadChannelItems, markSeen, pickFeed, readSeen, type FeedVideoItem } from './feedItems';
import { feedItemTrack } from './saveTrack';
import { loadIntoSharedVideo, releaseSharedVideo, sharedFeedVideo, videoPrefetchCache } from './videoStore';

export const FIRST_ATTACH_MS = 100;
export const PROGRAMMATIC_MS = 500;
export const FLASH_MS = 800;
export const TOAST_MS = 2000;
export const OBSERVER_THRESHOLD = 0.7;

export type Flash = 'play' | 'pause' | null;

export interface TikTokFeedOptions {
  playlistOptions?: readonly Playlist[];
  onPlaylistsChanged?: () => void;
}

export function useTikTokFeed({ playlistOptions, onPlaylistsChanged }: TikTokFeedOptions) {
  const [items, setItems] = useState<FeedVideoItem[]>([]);
  const [loading, setLoading] = useState(true);
  const [activeIndex, setActiveIndex] = useState(0);
  const [muted, setMuted] = useState(true);
  const [savedIds, setSavedIds] = useState<ReadonlySet<string>>(() => new Set());
  const [sheetItem, setSheetItem] = useState<FeedVideoItem | null>(null);
  const [fetchedPlaylists, setFetchedPlaylists] = useState<Playlist[]>([]);
  const [sheetLoading, setSheetLoading] = useState(false);
  const [toast, setToast] = useState(false);
  const [flash, setFlash] = useState<Flash>(null);
  const [isPlaying, setIsPlaying] = useState(false);

  const itemsRef = useRef(items);
  itemsRef.current = items;
  const activeRef = useRef(0);
  const mutedRef = useRef(true);
  const programmatic = useRef(false);
  const scrollerRef = useRef<HTMLDivElement | null>(null);
  const videoHosts = useRef<(HTMLElement | null)[]>([]);
  const mounted = useRef(true);
  const timers = useRef<{ programmatic?: number; flash?: number; toast?: number }>({});

  const setMutedBoth = useCallback((value: boolean) => {
    mutedRef.current = value;
    setMuted(value);
  }, []);

  const activate = useCallback((index: number) => {
    activeRef.current = index;
    setActiveIndex(index);
  }, []);

  /** Plays the element; a refused play mutes it and tries once more. */
  const playWithFallback = useCallback(
    (video: HTMLVideoElement) => {
      video.play().catch(() => {
        if (!mounted.current) return;
        video.muted = true;
        setMutedBoth(true);
        video.play().catch(() => undefined);
      });
    },
    [setMutedBoth],
  );

  const attachVideo = useCallback(
    (index: number, force: boolean) => {
      const host = videoHosts.current[index];
      const item = itemsRef.current[index];
      if (!host || !item) return;
      const video = sharedFeedVideo();
      if (video.parentElement !== host) host.appendChild(video);
      loadIntoSharedVideo(video, item.videoUrl);
      video.muted = mutedRef.current;
      if (force || !video.paused) playWithFallback(video);
    },
    [playWithFallback],
  );

  const goToSlide = useCallback(
    (index: number) => {
      if (index < 0 || index >= itemsRef.current.length) return;
      programmatic.current = true;
      const scroller = scrollerRef.current;
      if (scroller) scroller.scrollTop = index * scroller.clientHeight;
      activate(index);
      attachVideo(index, true);
      window.clearTimeout(timers.current.programmatic);
      timers.current.programmatic = window.setTimeout(() => {
        programmatic.current = false;
      }, PROGRAMMATIC_MS);
    },
    [activate, attachVideo],
  );

  // Loading, once per mount.
  useEffect(() => {
    mounted.current = true;
    let cancelled = false;
    const seen = readSeen();
    void loadChannelItems().then((all) => {
      if (cancelled) return;
      if (all.length > 0) setItems(pickFeed(all, seen));
      setLoading(false);
    });
    return () => {
      cancelled = true;
      mounted.current = false;
    };
  }, []);

  // The element's play state, and the move on at the end of a video.
  useEffect(() => {
    const video = sharedFeedVideo();
    const onPlay = () => setIsPlaying(true);
    const onPause = () => setIsPlaying(false);
    const onEnded = () => {
      const next = activeRef.current + 1;
      if (next < itemsRef.current.length) goToSlide(next);
    };
    video.addEventListener('play', onPlay);
    video.addEventListener('pause', onPause);
    video.addEventListener('ended', onEnded);
    setIsPlaying(!video.paused);
    return () => {
      video.removeEventListener('play', onPlay);
      video.removeEventListener('pause', onPause);
      video.removeEventListener('ended', onEnded);
    };
  }, [goToSlide]);

  // The element outlives the mount: it stops and lets go of its video.
  useEffect(() => {
    const pending = timers.current;
    return () => {
      window.clearTimeout(pending.programmatic);
      window.clearTimeout(pending.flash);
      window.clearTimeout(pending.toast);
      const video = sharedFeedVideo();
      releaseSharedVideo(video);
      video.remove();
    };
  }, []);

  // The first slide takes the video shortly after the items arrive.
  useEffect(() => {
    if (items.length === 0) return;
    const timer = window.setTimeout(() => attachVideo(0, true), FIRST_ATTACH_MS);
    return () => window.clearTimeout(timer);
  }, [items, attachVideo]);

  // Slides the user scrolls to become active and are marked seen.
  useEffect(() => {
    if (items.length === 0) return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (programmatic.current) return;
        for (const entry of entries) {
          if (!entry.isIntersecting || entry.intersectionRatio < OBSERVER_THRESHOLD) continue;
          const index = Number((entry.target as HTMLElement).dataset.tiktokSlide);
          if (!Number.isInteger(index) || index === activeRef.current) continue;
          const item = itemsRef.current[index];
          if (!item) continue;
          activate(index);
          attachVideo(index, true);
          markSeen(item.id);
        }
      },
      { threshold: OBSERVER_THRESHOLD },
    );
    for (const slide of scrollerRef.current?.querySelectorAll('[data-tiktok-slide]') ?? []) observer.observe(slide);
    return () => observer.disconnect();
  }, [items, activate, attachVideo]);

  // The next two videos are downloaded ahead.
  useEffect(() => {
    const cache = videoPrefetchCache();
    for (const item of items.slice(activeIndex + 1, activeIndex + 3)) void cache.prefetch(item.videoUrl);
  }, [items, activeIndex]);

  const showFlash = useCallback((kind: Flash) => {
    window.clearTimeout(timers.current.flash);
    setFlash(kind);
    timers.current.flash = window.setTimeout(() => setFlash(null), FLASH_MS);
  }, []);

  const togglePlay = useCallback(() => {
    const video = sharedFeedVideo();
    if (video.paused) {
      video.play().catch(() => undefined);
      showFlash('play');
    } else {
      video.pause();
      showFlash('pause');
    }
  }, [showFlash]);

  const toggleMute = useCallback(() => {
    const video = sharedFeedVideo();
    const next = !mutedRef.current;
    setMutedBoth(next);
    video.muted = next;
    if (!next) {
      video.play().catch(() => {
        video.muted = true;
        if (mounted.current) setMutedBoth(true);
      });
    }
  }, [setMutedBoth]);

  const openSheet = useCallback(
    (item: FeedVideoItem) => {
      setSheetItem(item);
      setSheetLoading(true);
      if (playlistOptions) {
        setSheetLoading(false);
        return;
      }
      listPlaylists()
        .then((answer) => {
          if (mounted.current) setFetchedPlaylists(answer ?? []);
        })
        .catch(() => {
          if (mounted.current) setFetchedPlaylists([]);
        })
        .finally(() => {
          if (mounted.current) setSheetLoading(false);
        });
    },
    [playlistOptions],
  );

  const closeSheet = useCallback(() => setSheetItem(null), []);

  const saveItemToPlaylist = useCallback(
    async (playlistId: string) => {
      const item = sheetItem;
      if (!item) return;
      try {
        await addTrackToPlaylist(playlistId, feedItemTrack(item));
      } catch {
        return; // the sheet stays open, without a mark
      }
      if (!mounted.current) return;
      setSavedIds((ids) => new Set(ids).add(item.id));
      setSheetItem(null);
      setToast(true);
      window.clearTimeout(timers.current.toast);
      timers.current.toast = window.setTimeout(() => setToast(false), TOAST_MS);
      onPlaylistsChanged?.();
    },
    [sheetItem, onPlaylistsChanged],
  );

  const videoHostRef = useCallback(
    (index: number) => (element: HTMLElement | null) => {
      videoHosts.current[index] = element;
    },
    [],
  );

  return {
    items,
    loading,
    activeIndex,
    muted,
    savedIds,
    sheetItem,
    sheetPlaylists: playlistOptions ?? fetchedPlaylists,
    sheetLoading,
    toast,
    flash,
    isPlaying,
    scrollerRef,
    videoHostRef,
    goToSlide,
    togglePlay,
    toggleMute,
    openSheet,
    closeSheet,
    saveItemToPlaylist,
  };
}
