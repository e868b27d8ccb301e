// The playback engine of the desktop feed as a hook: `DesktopPlayer` owns the
// feed state (slides, active index, play intent) and hands it in; the engine
// owns the audio element, drives the local-video element, and gives back what
// the cards and the visualizer show plus the handlers they call.
'use client';

import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import type { Track } from '../track';
import { resumeSuspendedCtx, resumeVisualizerCtx } from './audio-context';
import { runWarmUp, setNeededSlides, warmUpKey } from './background';
import { ErrorChain, markId, onlyGrew } from './error-chain';
import { fadeVolume } from './fade';
import { clearSessionHandlers, updateMediaSession } from './media-session';
import { primeAudioElement as primeElement } from './prime';
import { clearSource, hasSource, playReporting, releaseSource, startActiveTrack, type ActiveStart } from './start';
import { CancelMark } from './start-mark';

export interface PlaybackEngineOptions {
  slides: readonly Track[];
  activeIndex: number;
  /** The play intent of the active slide. */
  isPlaying: boolean;
  setIsPlaying: (playing: boolean) => void;
  setActiveIndex: (index: number) => void;
  /**
   * Next slide, playing; called after a natural end or an error with the
   * index of the slide whose track it was.
   */
  advance: (from?: number) => void;
  isVietnamese: boolean;
  /** The feed's scroller, moved by the media keys' previous and next. */
  scrollerRef?: RefObject<HTMLElement | null>;
  /** Counts a completed play; its failures (thrown or rejected) are ignored. */
  trackPlayed?: (trackId: string) => unknown;
}

export interface PlaybackEngine {
  /** The one audio element (none before mount). */
  audioEl: HTMLAudioElement | null;
  /** The audio element while the spectrum view may draw it; none during a local video. */
  visualizerAudioEl: HTMLAudioElement | null;
  /**
   * The source the engine gave the audio element for the active slide, empty
   * until it has one. The element stays the same object from track to track,
   * so the card follows this to tell an in-memory file ("blob:") from a
   * remote address.
   */
  audioSrc: string;
  /** Attach to the local-video surface's video element. */
  videoRef: RefObject<HTMLVideoElement | null>;
  volume: number;
  currentTime: number;
  duration: number;
  downloadProgress: number | undefined;
  autoplayBlocked: boolean;
  localVideoMode: boolean;
  onSeek: (seconds: number) => void;
  onVolumeChange: (value: number) => void;
  /** Run synchronously inside the user's gesture. */
  primeAudioElement: () => void;
  /** The next direct-audio start fades in (set by the embeds' hand-over). */
  setFadeInNext: (value: boolean) => void;
  /** Current time and duration back to 0 (a channel was selected). */
  resetPosition: () => void;
  /** The feed is hidden: pause the audio, stop the local video, leave local-video mode. */
  pauseForOtherView: () => void;
  /** The feed shows again: a local video stopped by `pauseForOtherView` starts anew. */
  resumeInView: () => void;
  /** The "Tap to unmute" pill's click: play the active element inside the gesture. */
  unmute: () => void;
  /**
   * Tracks have failed in a row since anything last played (the feed must
   * not grow meanwhile); `inErrorChain` reads it without waiting for a render.
   */
  errorChainActive: boolean;
  inErrorChain: () => boolean;
  /** Tracks whose last start failed (download stalled, file unplayable); cleared when one starts again. */
  failedTrackIds: ReadonlySet<string>;
}

export function usePlaybackEngine(options: PlaybackEngineOptions): PlaybackEngine {
  const { slides, activeIndex, isPlaying, isVietnamese } = options;
  const [audioEl, setAudioEl] = useState<HTMLAudioElement | null>(null);
  const [visualizerAudioEl, setVisualizerAudioEl] = useState<HTMLAudioElement | null>(null);
  const [audioSrc, setAudioSrc] = useState('');
  const videoRef = useRef<HTMLVideoElement | null>(null);
  const [volume, setVolume] = useState(1);
  const [currentTime, setCurrentTime] = useState(0);
  const [duration, setDuration] = useState(0);
  const [downloadProgress, setDownloadProgress] = useState<number | undefined>(undefined);
  const [autoplayBlocked, setAutoplayBlocked] = useState(false);
  const [localVideoMode, setLocalVideoMode] = useState(false);

  // Values read by handlers and timers without waiting for a render.
  const latest = useRef(options);
  latest.current = options;
  const volumeRef = useRef(volume);
  volumeRef.current = volume;
  const fadeInNextRef = useRef(false);
  const startRef = useRef<ActiveStart | null>(null);
  // Failures since anything last played: once every distinct track of the
  // feed has failed (offline, nothing cached) the feed rests with the play
  // intent off and requests nothing until the user plays or scrolls again.
  const chainRef = useRef(new ErrorChain());
  const [errorChainActive, setErrorChainActive] = useState(false);
  // Tracks whose last start failed; their cards say so until they start again.
  const [failedTrackIds, setFailedTrackIds] = useState<ReadonlySet<string>>(() => new Set());
  const restingRef = useRef(false);
  const [retryRound, setRetryRound] = useState(0);
  const warmUpMarkRef = useRef<CancelMark | null>(null);
  const warmUpStoppedRef = useRef(false);
  const [warmUpRound, setWarmUpRound] = useState(0);
  // A local video stopped because another view covers the feed.
  const videoStoppedRef = useRef(false);
  const stopFadeRef = useRef<(() => void) | null>(null);

  const stopFade = useCallback(() => {
    stopFadeRef.current?.();
    stopFadeRef.current = null;
  }, []);

  // The audio element lives as long as the screen.
  useEffect(() => {
    const audio = new Audio();
    audio.preload = 'auto';
    setAudioEl(audio);
    return () => {
      clearSource(audio);
      setAudioEl(null);
    };
  }, []);

  // Any click or touch may start or resume the shared AudioContext.
  useEffect(() => {
    document.addEventListener('click', resumeVisualizerCtx);
    document.addEventListener('touchstart', resumeVisualizerCtx);
    return () => {
      document.removeEventListener('click', resumeVisualizerCtx);
      document.removeEventListener('touchstart', resumeVisualizerCtx);
    };
  }, []);

  const activeId = slides[activeIndex]?.id;

  // Another list (not the same list grown) starts a new chain of failures.
  const key = warmUpKey(slides);
  const previousKeyRef = useRef('');
  useEffect(() => {
    const grew = onlyGrew(previousKeyRef.current, key);
    previousKeyRef.current = key;
    if (grew) return;
    chainRef.current.reset();
    setErrorChainActive(false);
  }, [key]);

  const rest = useCallback(() => {
    restingRef.current = true;
    warmUpMarkRef.current?.cancel();
    warmUpStoppedRef.current = true;
    latest.current.setIsPlaying(false);
  }, []);

  const playbackStarted = useCallback(() => {
    chainRef.current.reset();
    setErrorChainActive(false);
    restingRef.current = false;
    if (warmUpStoppedRef.current) {
      // The warm-up that the rest stopped goes on from the start.
      warmUpStoppedRef.current = false;
      setWarmUpRound((round) => round + 1);
    }
  }, []);

  // One start per active slide; it ends before the next begins. A layout
  // effect: the element gets its file in the commit that shows the slide,
  // not after the browser has painted it (under load, a paint of the feed
  // took 60-100 ms of every start). It also runs before the play-intent
  // effect, so a slide change is handled first.
  useLayoutEffect(() => {
    if (!audioEl || activeId === undefined) return;
    stopFade(); // a ramp belongs to the track it was started for
    restingRef.current = false;
    videoStoppedRef.current = false;
    const current = latest.current;
    const startIndex = current.activeIndex;
    const trackId = current.slides[startIndex]?.id ?? '';
    setNeededSlides(current.slides, current.activeIndex);
    // Coming back to a track that failed tries it again.
    setFailedTrackIds((failed) => markId(failed, trackId, false));
    // The last track's source went with its start; a direct-audio start
    // reports its own once the element has its file, which for a file held
    // in memory is within this call.
    setAudioSrc('');
    const start = startActiveTrack({
      audioEl,
      videoEl: videoRef.current,
      slides: current.slides,
      activeIndex: current.activeIndex,
      volume: () => volumeRef.current,
      isPlaying: () => latest.current.isPlaying,
      takeFadeInNext: () => {
        const taken = fadeInNextRef.current;
        fadeInNextRef.current = false;
        return taken;
      },
      setCurrentTime,
      setDuration,
      setDownloadProgress,
      clearFinishedProgress: () => setDownloadProgress((shown) => (shown === 100 ? undefined : shown)),
      setAutoplayBlocked,
      setLocalVideoMode,
      setVisualizerEl: (element) => {
        setVisualizerAudioEl(element);
        setAudioSrc(audioEl.src);
      },
      advance: () => latest.current.advance(startIndex),
      advanceAfterError: () => {
        const feedIds = latest.current.slides.map((slide) => slide.id);
        const moveOn = chainRef.current.failedTrack(trackId, feedIds);
        setErrorChainActive(true);
        setFailedTrackIds((failed) => markId(failed, trackId, true));
        if (moveOn) latest.current.advance(startIndex);
        else rest();
      },
      playbackStarted,
      trackPlayed: (trackId) => {
        // Play counting never disturbs playback.
        try {
          Promise.resolve(latest.current.trackPlayed?.(trackId)).catch(() => undefined);
        } catch {
          // A counter that throws at once.
        }
      },
      fade: (element, from, to, durationMs) => {
        stopFade();
        stopFadeRef.current = fadeVolume(element, from, to, durationMs);
      },
    });
    startRef.current = start;
    return () => {
      start?.end();
      if (startRef.current === start) startRef.current = null;
    };
    // `retryRound`: a play action on a resting feed starts the slide again.
  }, [audioEl, activeIndex, activeId, stopFade, retryRound, rest, playbackStarted]);

  // Plays the active element when it has its source; a direct-audio start
  // still resolving its file plays by itself once it is ready.
  const playActive = useCallback(() => {
    if (restingRef.current) {
      restingRef.current = false;
      setRetryRound((round) => round + 1);
      return;
    }
    const start = startRef.current;
    if (start?.kind === 'localVideo') {
      const video = videoRef.current;
      if (video) void playReporting(video, setAutoplayBlocked);
      return;
    }
    if (!audioEl) return;
    if (start && !start.sourceReady) return;
    if (hasSource(audioEl)) void playReporting(audioEl, setAutoplayBlocked);
    resumeSuspendedCtx();
  }, [audioEl]);

  const pauseActive = useCallback(() => {
    if (startRef.current?.kind === 'localVideo') videoRef.current?.pause();
    else audioEl?.pause();
  }, [audioEl]);

  // Play intent.
  useEffect(() => {
    if (isPlaying) playActive();
    else pauseActive();
  }, [isPlaying, playActive, pauseActive]);

  // Both elements follow the volume setting.
  useEffect(() => {
    if (audioEl) audioEl.volume = volume;
    if (videoRef.current) videoRef.current.volume = volume;
  }, [volume, audioEl]);

  // Warm-up: a list with other ids cancels the running one and starts anew;
  // a list with the same ids lets it go on. A resting feed stops it; it
  // starts again once something plays.
  useEffect(() => {
    if (key === '') return;
    const mark = new CancelMark();
    warmUpMarkRef.current = mark;
    warmUpStoppedRef.current = false;
    void runWarmUp(latest.current.slides, mark);
    return () => mark.cancel();
  }, [key, warmUpRound]);

  // Media Session: metadata and the four actions of the active slide.
  const slideCount = slides.length;
  const activeTrack = slides[activeIndex];
  useEffect(() => {
    if (!activeTrack) return;
    const goTo = (index: number) => {
      const { setActiveIndex, setIsPlaying, scrollerRef } = latest.current;
      setActiveIndex(index);
      setIsPlaying(true);
      const scroller = scrollerRef?.current;
      if (scroller) scroller.scrollTop = index * scroller.clientHeight;
    };
    updateMediaSession(activeTrack, isVietnamese, isPlaying, {
      play: () => {
        latest.current.setIsPlaying(true);
        playActive();
      },
      pause: () => {
        latest.current.setIsPlaying(false);
        pauseActive();
      },
      previous: activeIndex > 0 ? () => goTo(activeIndex - 1) : undefined,
      next: () => goTo(activeIndex + 1 >= slideCount ? 0 : activeIndex + 1),
    });
    return clearSessionHandlers;
  }, [activeTrack, activeIndex, slideCount, isPlaying, isVietnamese, playActive, pauseActive]);

  const onSeek = useCallback(
    (seconds: number) => {
      const element = startRef.current?.kind === 'localVideo' ? videoRef.current : audioEl;
      if (element) element.currentTime = seconds;
      setCurrentTime(seconds);
    },
    [audioEl],
  );

  const onVolumeChange = useCallback(
    (value: number) => {
      stopFade(); // the user's setting wins over a running ramp
      const clamped = Math.min(1, Math.max(0, value));
      volumeRef.current = clamped;
      if (audioEl) audioEl.volume = clamped;
      if (videoRef.current) videoRef.current.volume = clamped;
      setVolume(clamped);
    },
    [audioEl, stopFade],
  );

  const primeAudioElement = useCallback(() => primeElement(audioEl), [audioEl]);

  const setFadeInNext = useCallback((value: boolean) => {
    fadeInNextRef.current = value;
  }, []);

  const resetPosition = useCallback(() => {
    setCurrentTime(0);
    setDuration(0);
  }, []);

  const pauseForOtherView = useCallback(() => {
    audioEl?.pause();
    if (videoRef.current) releaseSource(videoRef.current);
    setLocalVideoMode(false);
    if (startRef.current?.kind === 'localVideo') videoStoppedRef.current = true;
  }, [audioEl]);

  const resumeInView = useCallback(() => {
    if (!videoStoppedRef.current) return;
    videoStoppedRef.current = false;
    setRetryRound((round) => round + 1);
  }, []);

  const unmute = useCallback(() => {
    const { slides: list, activeIndex: index, setIsPlaying } = latest.current;
    setIsPlaying(true);
    const element = list[index]?.isVideo ? videoRef.current : audioEl;
    if (!element) return;
    try {
      element.play()?.then(
        () => setAutoplayBlocked(false),
        () => undefined,
      );
    } catch {
      // Failures are ignored; the pill stays.
    }
  }, [audioEl]);

  return {
    audioEl,
    visualizerAudioEl,
    audioSrc,
    videoRef,
    volume,
    currentTime,
    duration,
    downloadProgress,
    autoplayBlocked,
    localVideoMode,
    onSeek,
    onVolumeChange,
    primeAudioElement,
    setFadeInNext,
    resetPosition,
    pauseForOtherView,
    resumeInView,
    unmute,
    errorChainActive,
    inErrorChain: () => chainRef.current.active,
    failedTrackIds,
  };
}
