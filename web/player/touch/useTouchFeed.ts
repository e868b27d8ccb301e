// The touch-device feed as a hook: the slides and the active one, a
// channel's first load and its growth, track lists and their growth, the
// active slide read from scrolling, and the programmatic-scroll flag that
// keeps the player's own scrolls from counting as the user's.
'use client';

import { useCallback, useEffect, useRef, useState } from 'react';
import { channelTracksFrom } from '../catalog';
import { readPlayContext } from '../playContext';
import { takeFromShuffleBag } from '../shuffleBag';
import { PLAYLIST_SLUG, toChannelSlide, type Slide, type Track } from '../track';
import {
  ADVANCE_SCROLL_MS,
  CHANNEL_FIRST_COUNT,
  DEFAULT_CHANNEL,
  FIRST_LOAD_SCROLL_MS,
  GROWTH_COUNT,
  LIST_FIRST_COUNT,
  LIST_SWITCH_SCROLL_MS,
  loadTouchChannelTracks,
  needsGrowth,
  nextListTracks,
  touchListSlides,
} from './rules';

function initialChannel(): string {
  const context = readPlayContext();
  return context?.type === 'channel' ? context.slug : DEFAULT_CHANNEL;
}

export interface TouchFeedOptions {
  /** Loads a channel's tracks (the touch player's loader unless given). */
  loadTracks?: (key: string) => Promise<Track[]>;
}

export function useTouchFeed(options: TouchFeedOptions = {}) {
  const loadTracks = options.loadTracks ?? loadTouchChannelTracks;
  const [slides, setSlidesState] = useState<Slide[]>([]);
  const [activeIndex, setActiveState] = useState(0);
  const [selectedChannelSlug, setSelectedState] = useState(initialChannel);
  const [isLoading, setIsLoading] = useState(true);
  const [isPlaying, setIsPlayingState] = useState(false);
  const [playlistName, setPlaylistName] = useState('');
  // Bumped whenever the slide list is replaced (a context switch).
  const [generation, setGeneration] = useState(0);

  const scrollerRef = useRef<HTMLDivElement | null>(null);
  const slidesRef = useRef<Slide[]>([]);
  const activeRef = useRef(0);
  const selectedRef = useRef(selectedChannelSlug);
  const playingRef = useRef(false);
  const playlistQueue = useRef<Track[]>([]);
  const slideElements = useRef<(HTMLElement | null)[]>([]);
  const programmatic = useRef(false);
  const programmaticToken = useRef(0);
  // Told when a hold of the flag ends: a user's scroll made during the hold
  // was not counted, and no later scroll event will report it.
  const holdEnded = useRef<() => void>(() => {});
  const growthLock = useRef(false);
  const channelMemo = useRef(new Map<string, Track[]>());
  // Each first load takes a number; only the latest selection's answer fills the feed.
  const firstLoadSeq = useRef(0);
  const mounted = useRef(true);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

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
    slidesRef.current = list;
    slideElements.current = [];
    setSlidesState(list);
    setGeneration((n) => n + 1);
  }, []);

  const appendSlides = useCallback((list: Slide[]) => {
    if (list.length === 0) return;
    slidesRef.current = [...slidesRef.current, ...list];
    setSlidesState(slidesRef.current);
  }, []);

  const endHold = useCallback(() => {
    programmatic.current = false;
    holdEnded.current();
  }, []);

  /** Sets the programmatic flag now; it clears after `ms` unless a later hold took over. */
  const holdProgrammatic = useCallback(
    (ms: number, then?: () => void) => {
      programmatic.current = true;
      const token = ++programmaticToken.current;
      later(ms, () => {
        then?.();
        if (programmaticToken.current === token) endHold();
      });
    },
    [endHold, later],
  );

  const scrollToTop = useCallback(() => {
    scrollerRef.current?.scrollTo({ top: 0, behavior: 'instant' });
  }, []);

  /** Scrolls to a slide at once, with the flag held for 300 ms. */
  const scrollToSlide = useCallback(
    (index: number) => {
      holdProgrammatic(ADVANCE_SCROLL_MS);
      const scroller = scrollerRef.current;
      if (scroller) scroller.scrollTo({ top: index * scroller.clientHeight, behavior: 'instant' });
    },
    [holdProgrammatic],
  );

  const loadChannel = useCallback(
    async (slug: string, first: boolean) => {
      let seq = 0;
      if (first) {
        seq = ++firstLoadSeq.current;
        setIsLoading(true);
        setActive(0);
        slideElements.current = [];
        programmatic.current = true;
        programmaticToken.current += 1;
      } else {
        if (growthLock.current) return;
        growthLock.current = true;
      }
      const stop = () => {
        if (first) {
          setIsLoading(false);
          endHold();
        } else {
          growthLock.current = false;
        }
      };
      try {
        const tracks = await channelTracksFrom(channelMemo.current, slug, loadTracks);
        if (!mounted.current) return;
        if (first && selectedRef.current === PLAYLIST_SLUG) {
          stop();
          return;
        }
        // A newer selection answers for itself.
        if (first && (seq !== firstLoadSeq.current || selectedRef.current !== slug)) return;
        if (tracks.length === 0) {
          stop();
          return;
        }
        const made = takeFromShuffleBag(slug, tracks, first ? CHANNEL_FIRST_COUNT : GROWTH_COUNT).map((track) =>
          toChannelSlide(track, slug),
        );
        if (first) {
          if (made.length > 0) replaceSlides(made);
          const token = programmaticToken.current;
          later(FIRST_LOAD_SCROLL_MS, () => {
            scrollToTop();
            if (programmaticToken.current === token) endHold();
          });
          setIsLoading(false);
        } else {
          // A growth for a list that has been replaced meanwhile adds nothing.
          if (slidesRef.current[slidesRef.current.length - 1]?.channelSlug === slug) appendSlides(made);
          growthLock.current = false;
        }
      } catch {
        stop();
      }
    },
    [appendSlides, endHold, later, loadTracks, replaceSlides, scrollToTop, setActive],
  );

  /** Growth near the end: a channel loads five more, a list shows its next five. */
  const checkGrowth = useCallback(() => {
    const list = slidesRef.current;
    const active = activeRef.current;
    if (!needsGrowth(active, list.length)) return;
    const slide = list[active];
    if (!slide) return;
    if (slide.channelSlug === PLAYLIST_SLUG) {
      appendSlides(touchListSlides(nextListTracks(playlistQueue.current, list.length)));
    } else {
      void loadChannel(slide.channelSlug, false);
    }
  }, [appendSlides, loadChannel]);

  useEffect(() => {
    checkGrowth();
  }, [activeIndex, slides.length, checkGrowth]);

  /** A track list becomes the feed from its first slide, not playing. */
  const showList = useCallback(
    (queue: Track[], name: string) => {
      playlistQueue.current = queue;
      replaceSlides(touchListSlides(queue.slice(0, LIST_FIRST_COUNT)));
      setPlaylistName(name);
      setSelected(PLAYLIST_SLUG);
      setActive(0);
      setIsPlaying(false);
      setIsLoading(false);
      holdProgrammatic(LIST_SWITCH_SCROLL_MS, scrollToTop);
    },
    [holdProgrammatic, replaceSlides, scrollToTop, setActive, setIsPlaying, setSelected],
  );

  // Start: the saved track list, else the saved channel or the default one.
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    const context = readPlayContext();
    if (context?.type === 'playlist' && context.tracks.length > 0) {
      playlistQueue.current = context.tracks;
      replaceSlides(touchListSlides(context.tracks.slice(0, LIST_FIRST_COUNT)));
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
    slidesRef,
    activeRef,
    selectedRef,
    playingRef,
    slideElements,
    programmatic,
    holdEnded,
    mounted,
    setActive,
    setIsPlaying,
    setSelected,
    holdProgrammatic,
    scrollToTop,
    scrollToSlide,
    loadChannel,
    checkGrowth,
    showList,
  };
}

export type TouchFeed = ReturnType<typeof useTouchFeed>;
