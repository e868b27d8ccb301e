// The feed both players show, as a hook: the slide list and the active
// slide, a channel's first load and its growth, track lists and their growth,
// the restore of the saved play context, and the hold that keeps the
// program's own scrolls from counting as the user's. What the two players do
// differently comes in as options; each player's own hook adds how it reads
// the active slide from scrolling (`useFeedQueue` on the desktop,
// `useTouchFeed` on touch devices).
'use client';

import { useCallback, useEffect, useRef, useState } from 'react';
import { channelTracksFrom } from '../catalog';
import { readPlayContext } from '../playContext';
import { takeFromShuffleBag } from '../shuffleBag';
import { PLAYLIST_SLUG, toChannelSlide, type Slide, type Track } from '../track';
import {
  CHANNEL_FIRST_COUNT,
  DEFAULT_CHANNEL,
  FIRST_LOAD_SCROLL_MS,
  GROWTH_COUNT,
  LIST_FIRST_COUNT,
  LIST_SWITCH_SCROLL_MS,
  needsGrowth,
  nextListTracks,
  scrolledActiveIndex,
} from './queue';

/** The channel the feed starts on: the saved channel, else the default. */
function initialChannelSlug(): string {
  const context = readPlayContext();
  return context?.type === 'channel' ? context.slug : DEFAULT_CHANNEL;
}

export interface FeedOptions {
  /** Loads a channel's tracks. */
  loadTracks: (slug: string) => Promise<Track[]>;
  /** The slides of a track list. */
  listSlides: (tracks: readonly Track[]) => Slide[];
  /**
   * Whether the feed plays as it starts and as a list is shown (the desktop),
   * or waits for the user's tap (touch devices, where the browser lets sound
   * start only from a gesture).
   */
  playsAtOnce: boolean;
  /**
   * How long the hold lasts after the program has scrolled a new feed to its
   * top; 0 ends it with that scroll.
   */
  holdAfterTopMs: number;
  /**
   * Each hold takes a token and only the latest hold's timer ends it; without
   * tokens the timer of any hold ends the hold.
   */
  holdTokens: boolean;
  /**
   * Told when a hold ends: a user's scroll made during the hold was not
   * counted, and no later scroll will report it.
   */
  onHoldEnd: () => void;
  /** True while the feed must not grow (a chain of failed tracks is going round). */
  growthHeld?: () => boolean;
}

export function useFeed(options: FeedOptions) {
  const { playsAtOnce } = options;
  const [slides, setSlidesState] = useState<Slide[]>([]);
  const [activeIndex, setActiveState] = useState(0);
  const [selectedChannelSlug, setSelectedState] = useState(initialChannelSlug);
  const [isLoading, setIsLoading] = useState(true);
  const [isPlaying, setIsPlayingState] = useState(playsAtOnce);
  const [playlistName, setPlaylistName] = useState('');
  // Bumped whenever the slide list is replaced (a context switch).
  const [generation, setGeneration] = useState(0);

  const latestOptions = useRef(options);
  latestOptions.current = options;

  // State that is not rendered, and current copies read by handlers and timers.
  const scrollerRef = useRef<HTMLDivElement | null>(null);
  const slideElements = useRef<(HTMLElement | null)[]>([]);
  const slidesRef = useRef<Slide[]>([]);
  const activeRef = useRef(0);
  const selectedRef = useRef(selectedChannelSlug);
  const playingRef = useRef(playsAtOnce);
  const playlistQueue = useRef<Track[]>([]);
  const channelTrackCache = useRef(new Map<string, Track[]>());
  /** True while the program moves the feed: scrolls then are not the user's. */
  const held = useRef(false);
  const holdToken = useRef(0);
  const growthInFlight = useRef(false);
  // Each first channel load takes a number; only the latest may fill the feed.
  const firstLoadSeq = useRef(0);
  // The list's generation as handlers see it; a growth for an older list is dropped.
  const generationRef = useRef(0);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const mounted = useRef(true);

  const later = useCallback((ms: number, run: () => void) => {
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      if (mounted.current) run();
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
    setActiveState(index);
  }, []);

  const setIsPlaying = useCallback((playing: boolean | ((was: boolean) => boolean)) => {
    const next = typeof playing === 'function' ? playing(playingRef.current) : playing;
    playingRef.current = next;
    setIsPlayingState(next);
  }, []);

  const setSelected = useCallback((slug: string) => {
    selectedRef.current = slug;
    setSelectedState(slug);
  }, []);

  const replaceSlides = useCallback((list: Slide[]) => {
    generationRef.current += 1;
    slidesRef.current = list;
    setSlidesState(list);
    setGeneration(generationRef.current);
  }, []);

  const appendSlides = useCallback((list: Slide[]) => {
    if (list.length === 0) return;
    slidesRef.current = [...slidesRef.current, ...list];
    setSlidesState(slidesRef.current);
  }, []);

  const scrollToTop = useCallback(() => {
    scrollerRef.current?.scrollTo({ top: 0, behavior: 'instant' });
  }, []);

  /** The slide a user's scroll has brought into view, or null when it is the active one. */
  const slideInView = useCallback((): number | null => {
    const scroller = scrollerRef.current;
    if (!scroller || scroller.clientHeight === 0) return null;
    return scrolledActiveIndex(scroller.scrollTop, scroller.clientHeight, activeRef.current, slidesRef.current.length);
  }, []);

  /** Holds scrolling for the program from now until a timer or a load ends the hold. */
  const beginHold = useCallback(() => {
    held.current = true;
    holdToken.current += 1;
  }, []);

  const endHold = useCallback(() => {
    held.current = false;
    latestOptions.current.onHoldEnd();
  }, []);

  /** Whether the hold that took `token` may end it (always, without tokens). */
  const ownsHold = useCallback(
    (token: number) => !latestOptions.current.holdTokens || holdToken.current === token,
    [],
  );

  /** Holds scrolling for `ms`, then runs `then` and ends the hold (unless a later hold took over). */
  const holdFor = useCallback(
    (ms: number, then?: () => void) => {
      beginHold();
      const token = holdToken.current;
      later(ms, () => {
        then?.();
        if (ownsHold(token)) endHold();
      });
    },
    [beginHold, endHold, later, ownsHold],
  );

  /** A new feed under the current hold: after `ms` it is scrolled to its top and the hold ends. */
  const settleAtTop = useCallback(
    (ms: number) => {
      const token = holdToken.current;
      later(ms, () => {
        scrollToTop();
        const after = latestOptions.current.holdAfterTopMs;
        if (after > 0) holdFor(after);
        else if (ownsHold(token)) endHold();
      });
    },
    [endHold, holdFor, later, ownsHold, scrollToTop],
  );

  const loadChannel = useCallback(
    async (slug: string, first: boolean) => {
      let seq = 0;
      const generation = generationRef.current;
      if (first) {
        seq = ++firstLoadSeq.current;
        setIsLoading(true);
        setActive(0);
        beginHold();
      } else {
        if (growthInFlight.current) return;
        growthInFlight.current = true;
      }
      const endWithoutSlides = () => {
        if (first) {
          setIsLoading(false);
          endHold();
        } else {
          growthInFlight.current = false;
        }
      };
      try {
        const tracks = await channelTracksFrom(channelTrackCache.current, slug, latestOptions.current.loadTracks);
        if (!mounted.current) return;
        if (first && (seq !== firstLoadSeq.current || selectedRef.current !== slug)) {
          // A later selection or a track list took over: this answer is stale.
          // When a list took over, nothing else will end this load's window.
          if (selectedRef.current === PLAYLIST_SLUG) endWithoutSlides();
          return;
        }
        if (!first && generation !== generationRef.current) {
          // A growth for a list that has been replaced meanwhile adds nothing.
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
          settleAtTop(FIRST_LOAD_SCROLL_MS);
        } else {
          appendSlides(made);
          growthInFlight.current = false;
        }
      } catch {
        endWithoutSlides();
      }
    },
    [appendSlides, beginHold, endHold, replaceSlides, setActive, settleAtTop],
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
      appendSlides(latestOptions.current.listSlides(nextListTracks(playlistQueue.current, list.length)));
    } else {
      void loadChannel(activeSlide.channelSlug, false);
    }
  }, [appendSlides, loadChannel]);

  useEffect(() => {
    checkGrowth();
  }, [activeIndex, slides.length, checkGrowth]);

  // One ref callback per slide index, so renders do not detach and re-attach them.
  const slotCallbacks = useRef<((element: HTMLDivElement | null) => void)[]>([]);
  const slotRef = useCallback((index: number) => {
    let callback = slotCallbacks.current[index];
    if (!callback) {
      callback = (element: HTMLDivElement | null) => {
        if (element) {
          slideElements.current[index] = element;
        } else if (slideElements.current[index] && !slideElements.current[index]?.isConnected) {
          slideElements.current[index] = null;
        }
      };
      slotCallbacks.current[index] = callback;
    }
    return callback;
  }, []);
  // Slots past the end of a shorter list belong to nothing.
  if (slideElements.current.length > slides.length) slideElements.current.length = slides.length;

  /** A track list becomes the feed, from its first slide. */
  const showList = useCallback(
    (queue: Track[], name: string) => {
      playlistQueue.current = queue;
      beginHold();
      replaceSlides(latestOptions.current.listSlides(queue.slice(0, LIST_FIRST_COUNT)));
      setPlaylistName(name);
      setSelected(PLAYLIST_SLUG);
      setActive(0);
      setIsPlaying(playsAtOnce);
      setIsLoading(false);
      settleAtTop(LIST_SWITCH_SCROLL_MS);
    },
    [beginHold, playsAtOnce, replaceSlides, setActive, setIsPlaying, setSelected, settleAtTop],
  );

  // Start: the saved track list, else the saved channel or the default one.
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    const context = readPlayContext();
    if (context?.type === 'playlist' && context.tracks.length > 0) {
      playlistQueue.current = context.tracks;
      replaceSlides(latestOptions.current.listSlides(context.tracks.slice(0, LIST_FIRST_COUNT)));
      setPlaylistName(context.name ?? '');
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
    playlistName,
    generation,
    scrollerRef,
    slideElements,
    slidesRef,
    activeRef,
    selectedRef,
    playingRef,
    held,
    mounted,
    setActive,
    setIsPlaying,
    setSelected,
    scrollToTop,
    slideInView,
    beginHold,
    holdFor,
    loadChannel,
    checkGrowth,
    slotRef,
    showList,
  };
}

export type Feed = ReturnType<typeof useFeed>;
