// The feed's queue as a hook: the slide list and the active slide, how a
// channel or a track list becomes slides, growth near the end, `advance`,
// `jumpToSlide`, the active-slide observer over the slide elements and the
// restore of the saved play context. `DesktopPlayer` draws what it gives back.
'use client';

import { useCallback, useEffect, useRef, useState } from 'react';
import { channelTracksFrom, loadChannelTracks } from '../catalog';
import { readPlayContext } from '../playContext';
import { takeFromShuffleBag } from '../shuffleBag';
import { PLAYLIST_SLUG, toChannelSlide, type Slide, type Track } from '../track';
import {
  CHANNEL_FIRST_COUNT,
  endMovesOn,
  GROWTH_COUNT,
  LIST_FIRST_COUNT,
  listSlides,
  needsGrowth,
  nextListTracks,
  nextSlideIndex,
  scrolledActiveIndex,
} from './queue';

export const DEFAULT_CHANNEL = 'background-music';
const OBSERVER_THRESHOLD = 0.55;
const SETTLE_MS = 80;

/** The channel the feed starts on: the saved channel, else the default. */
function initialChannelSlug(): string {
  const context = readPlayContext();
  return context?.type === 'channel' ? context.slug : DEFAULT_CHANNEL;
}

export interface FeedQueueOptions {
  /** True while the feed must not grow (a chain of failed tracks is going round). */
  growthHeld?: () => boolean;
}

export function useFeedQueue(options: FeedQueueOptions = {}) {
  const [slides, setSlidesState] = useState<Slide[]>([]);
  const [activeIndex, setActiveIndexState] = useState(0);
  const [selectedChannelSlug, setSelectedState] = useState(initialChannelSlug);
  const [isLoading, setIsLoading] = useState(true);
  const [isPlaying, setIsPlaying] = useState(true);
  const [playlistName, setPlaylistName] = useState('');

  const latestOptions = useRef(options);
  latestOptions.current = options;

  // State that is not rendered, and current copies read by handlers and timers.
  const scrollerRef = useRef<HTMLDivElement | null>(null);
  const slideSlots = useRef<(HTMLElement | null)[]>([]);
  const playlistQueue = useRef<Track[]>([]);
  const channelTrackCache = useRef(new Map<string, Track[]>());
  const suppressObserver = useRef(false);
  const growthInFlight = useRef(false);
  const slidesRef = useRef<Slide[]>([]);
  const activeRef = useRef(0);
  const selectedRef = useRef(selectedChannelSlug);
  // Each first channel load takes a number; only the latest may fill the feed.
  const firstLoadSeq = useRef(0);
  // Bumped whenever the slide list is replaced; a growth for an older list is dropped.
  const feedGeneration = useRef(0);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const mounted = useRef(true);

  const later = useCallback((ms: number, run: () => void) => {
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      run();
    }, ms);
    timers.current.add(timer);
  }, []);

  useEffect(() => {
    mounted.current = true;
    const pending = timers.current;
    return () => {
      mounted.current = false;
      for (const timer of pending) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  const setActive = useCallback((index: number) => {
    activeRef.current = index;
    setActiveIndexState(index);
  }, []);

  const setSelected = useCallback((slug: string) => {
    selectedRef.current = slug;
    setSelectedState(slug);
  }, []);

  const replaceSlides = useCallback((list: Slide[]) => {
    feedGeneration.current += 1;
    slidesRef.current = list;
    setSlidesState(list);
  }, []);

  const appendSlides = useCallback((list: Slide[]) => {
    if (list.length === 0) return;
    slidesRef.current = [...slidesRef.current, ...list];
    setSlidesState(slidesRef.current);
  }, []);

  const scrollToTop = useCallback(() => {
    const scroller = scrollerRef.current;
    if (scroller) scroller.scrollTo({ top: 0, behavior: 'instant' });
  }, []);

  /**
   * Lets the observer choose again. A user's scroll made while it was held
   * reported nothing, and no later crossing will report it: the slide in view
   * is taken up now.
   */
  const releaseObserver = useCallback(() => {
    suppressObserver.current = false;
    const scroller = scrollerRef.current;
    if (!scroller || scroller.clientHeight === 0) return;
    const shown = scrolledActiveIndex(scroller.scrollTop, scroller.clientHeight, activeRef.current, slidesRef.current.length);
    if (shown === null) return;
    setActive(shown);
    setIsPlaying(true);
  }, [setActive]);

  /** Keeps the observer quiet while the feed is moved by the program. */
  const suppressFor = useCallback(
    (ms: number) => {
      suppressObserver.current = true;
      later(ms, releaseObserver);
    },
    [later, releaseObserver],
  );

  /**
   * The next slide, playing. A track's end names its slide (`from`); the end
   * of a slide no longer active is dropped (`endMovesOn`).
   */
  const advance = useCallback((from?: number) => {
    if (!endMovesOn(from, activeRef.current)) return;
    setIsPlaying(true);
    const count = slidesRef.current.length;
    if (count === 0) return;
    const next = nextSlideIndex(activeRef.current, count);
    const scroller = scrollerRef.current;
    if (scroller) {
      suppressFor(300);
      scroller.scrollTo({ top: next * scroller.clientHeight, behavior: 'instant' });
    }
    setActive(next);
  }, [setActive, suppressFor]);

  const jumpToSlide = useCallback(
    (index: number) => {
      const scroller = scrollerRef.current;
      if (!scroller) return;
      suppressObserver.current = true;
      setActive(index);
      setIsPlaying(true);
      scroller.scrollTo({ top: index * scroller.clientHeight, behavior: 'instant' });
      suppressFor(300);
    },
    [setActive, suppressFor],
  );

  const loadChannel = useCallback(
    async (slug: string, first: boolean) => {
      let seq = 0;
      const generation = feedGeneration.current;
      if (first) {
        seq = ++firstLoadSeq.current;
        setIsLoading(true);
        setActive(0);
        suppressObserver.current = true;
      } else {
        if (growthInFlight.current) return;
        growthInFlight.current = true;
      }
      const endWithoutSlides = () => {
        if (first) {
          setIsLoading(false);
          suppressObserver.current = false;
        } else {
          growthInFlight.current = false;
        }
      };
      try {
        const tracks = await channelTracksFrom(channelTrackCache.current, slug, loadChannelTracks);
        if (!mounted.current) return;
        if (first && (seq !== firstLoadSeq.current || selectedRef.current !== slug)) {
          // A later selection or a track list took over: this answer is stale.
          // When a list took over, nothing else will end this load's window.
          if (selectedRef.current === PLAYLIST_SLUG) endWithoutSlides();
          return;
        }
        if (!first && generation !== feedGeneration.current) {
          growthInFlight.current = false;
          return;
        }
        const taken = tracks.length > 0 ? takeFromShuffleBag(slug, tracks, first ? CHANNEL_FIRST_COUNT : GROWTH_COUNT) : [];
        if (taken.length === 0) {
          endWithoutSlides();
          return;
        }
        const made = taken.map((track) => toChannelSlide(track, slug));
        if (first) {
          replaceSlides(made);
          setIsLoading(false);
          later(50, () => {
            scrollToTop();
            later(200, releaseObserver);
          });
        } else {
          appendSlides(made);
          growthInFlight.current = false;
        }
      } catch {
        endWithoutSlides();
      }
    },
    [appendSlides, later, releaseObserver, replaceSlides, scrollToTop, setActive],
  );

  // Growth: near the end of the feed, a list appends its next tracks and a
  // channel takes five more from its shuffle bag.
  const checkGrowth = useCallback(() => {
    const list = slidesRef.current;
    const active = activeRef.current;
    if (!needsGrowth(active, list.length)) return;
    if (latestOptions.current.growthHeld?.()) return;
    const activeSlide = list[active];
    if (!activeSlide) return;
    if (activeSlide.channelSlug === PLAYLIST_SLUG) {
      if (growthInFlight.current) return;
      appendSlides(listSlides(nextListTracks(playlistQueue.current, list.length)));
    } else {
      void loadChannel(activeSlide.channelSlug, false);
    }
  }, [appendSlides, loadChannel]);

  useEffect(() => {
    checkGrowth();
  }, [activeIndex, slides.length, checkGrowth]);

  // Active-slide detection: the slide that shows at least 55% of itself for
  // 80 ms becomes active. Rebuilt with every new slide list, so the visible
  // slide is reported again.
  useEffect(() => {
    const scroller = scrollerRef.current;
    if (!scroller || typeof IntersectionObserver === 'undefined') return;
    let settle: ReturnType<typeof setTimeout> | undefined;
    const observer = new IntersectionObserver(
      (entries) => {
        if (suppressObserver.current) return;
        for (const entry of entries) {
          if (!entry.isIntersecting || entry.intersectionRatio < OBSERVER_THRESHOLD) continue;
          const index = slideSlots.current.indexOf(entry.target as HTMLElement);
          if (index < 0) continue;
          if (index !== activeRef.current) {
            clearTimeout(settle);
            settle = setTimeout(() => {
              if (suppressObserver.current) return;
              setActive(index);
              setIsPlaying(true);
            }, SETTLE_MS);
          } else {
            setIsPlaying(true);
            checkGrowth();
          }
        }
      },
      { root: scroller, threshold: OBSERVER_THRESHOLD },
    );
    for (const element of slideSlots.current) if (element) observer.observe(element);
    return () => {
      clearTimeout(settle);
      observer.disconnect();
    };
  }, [slides, checkGrowth, setActive]);

  // One ref callback per slide index, so renders do not detach and re-attach them.
  const slotCallbacks = useRef<((element: HTMLDivElement | null) => void)[]>([]);
  const slotRef = useCallback((index: number) => {
    let callback = slotCallbacks.current[index];
    if (!callback) {
      callback = (element: HTMLDivElement | null) => {
        if (element) {
          slideSlots.current[index] = element;
        } else if (slideSlots.current[index] && !slideSlots.current[index]?.isConnected) {
          slideSlots.current[index] = null;
        }
      };
      slotCallbacks.current[index] = callback;
    }
    return callback;
  }, []);
  // Slots past the end of a shorter list belong to nothing.
  if (slideSlots.current.length > slides.length) slideSlots.current.length = slides.length;

  /** A track list becomes the feed, from its first slide, playing. */
  const showList = useCallback(
    (queue: Track[], name: string) => {
      playlistQueue.current = queue;
      suppressObserver.current = true;
      setPlaylistName(name);
      replaceSlides(listSlides(queue.slice(0, LIST_FIRST_COUNT)));
      setSelected(PLAYLIST_SLUG);
      setActive(0);
      setIsPlaying(true);
      later(80, () => {
        scrollToTop();
        later(200, releaseObserver);
      });
    },
    [later, releaseObserver, replaceSlides, scrollToTop, setActive, setSelected],
  );

  // Restore the last channel or track list, once.
  const restored = useRef(false);
  useEffect(() => {
    if (restored.current) return;
    restored.current = true;
    const context = readPlayContext();
    if (context?.type === 'playlist' && context.tracks.length > 0) {
      playlistQueue.current = context.tracks;
      replaceSlides(listSlides(context.tracks.slice(0, LIST_FIRST_COUNT)));
      if (context.name) setPlaylistName(context.name);
      setSelected(PLAYLIST_SLUG);
      setIsLoading(false);
      return;
    }
    const slug = context?.type === 'channel' ? context.slug : DEFAULT_CHANNEL;
    setSelected(slug);
    void loadChannel(slug, true);
  }, [loadChannel, replaceSlides, setSelected]);

  return {
    slides,
    activeIndex,
    selectedChannelSlug,
    isLoading,
    isPlaying,
    setIsPlaying,
    playlistName,
    scrollerRef,
    slideSlots,
    suppressObserver,
    slidesRef,
    activeRef,
    selectedRef,
    mounted,
    setActive,
    setSelected,
    scrollToTop,
    advance,
    jumpToSlide,
    loadChannel,
    checkGrowth,
    slotRef,
    showList,
  };
}

export type FeedQueue = ReturnType<typeof useFeedQueue>;
