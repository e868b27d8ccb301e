// The touch-device player's playback as a hook: it owns the one audio
// element and wires its events, the feed's changes, the media session and
// the page's visibility to the plain rules of ./playback.
'use client';

import { useCallback, useEffect, useRef, useState } from 'react';
import { deleteMemoryBlob, getCachedBlob, getMemoryBlob, putMemoryBlob } from '../audio-cache';
import { fetchWholeBlob } from '../engine/download';
import { markId } from '../engine/error-chain';
import { setSessionMetadata, updateMediaSession, type SessionStyle } from '../engine/media-session';
import { releaseSource } from '../engine/start';
import { watchStream } from '../engine/stream-watch';
import {
  forgetSource,
  initialPlaybackState,
  onActiveSlideChanged,
  onAudioError,
  onEndedSwitch,
  onPlayIntent,
  playForUser,
  type TouchPlaybackEnv,
} from './playback';
import { ADVANCE_SCROLL_MS, isEmbedSlide, needsRealign } from './rules';
import type { TouchFeed } from './useTouchFeed';

const SESSION: SessionStyle = { untitled: 'Zelmor Music', unknownArtist: 'Zelmor', artworkSizes: ['96x96', '256x256', '512x512'] };
const SWITCH_SESSION: SessionStyle = { ...SESSION, artworkSizes: ['96x96', '512x512'] };

export function useTouchPlayback(feed: TouchFeed) {
  const { slides, activeIndex, generation, isPlaying, slidesRef, activeRef, playingRef, setActive, setIsPlaying } = feed;
  const [audio] = useState<HTMLAudioElement | null>(() => {
    if (typeof Audio === 'undefined') return null;
    const element = new Audio();
    element.preload = 'auto';
    return element;
  });
  const [volume, setVolume] = useState(1);
  const volumeRef = useRef(1);
  volumeRef.current = volume;
  const [currentTime, setCurrentTime] = useState(0);
  const [duration, setDuration] = useState(0);
  const [pillShown, setPillShown] = useState(false);
  // Tracks whose last start failed; their slides say so until tried again.
  const [failedTrackIds, setFailedTrackIds] = useState<ReadonlySet<string>>(() => new Set());
  const state = useRef(initialPlaybackState()).current;
  const downloading = useRef(new Set<string>());
  const feedRef = useRef(feed);
  feedRef.current = feed;

  const resetTimes = useCallback(() => {
    setCurrentTime(0);
    setDuration(0);
  }, []);

  /**
   * The lock screen's or the headset's previous and next. On a page in view
   * the screen follows the sound: the feed scrolls to the new slide with the
   * player's own hold, so that neither the end of a hold nor a small touch
   * takes the slide on screen back. A hidden page is realigned when shown.
   */
  const stepFromSession = useCallback(
    (step: 1 | -1) => {
      const index = activeRef.current + step;
      if (index < 0 || index >= slidesRef.current.length) return;
      if (document.visibilityState !== 'hidden') feedRef.current.scrollToSlide(index);
      setActive(index);
    },
    [activeRef, setActive, slidesRef],
  );

  // The rules' view of the player; every getter reads the latest value.
  const envRef = useRef<TouchPlaybackEnv | null>(null);
  if (envRef.current === null && audio) {
    const sessionActions = () => {
      const index = activeRef.current;
      const count = slidesRef.current.length;
      return {
        play: () => {
          state.userActivated = true;
          playForUser(envRef.current!);
          setIsPlaying(true);
        },
        pause: () => {
          audio.pause();
          setIsPlaying(false);
        },
        // The feed may have moved on since; each step starts from where it stands.
        previous: index > 0 ? () => stepFromSession(-1) : undefined,
        next: index + 1 < count ? () => stepFromSession(1) : undefined,
      };
    };
    envRef.current = {
      audio,
      state,
      slides: () => slidesRef.current,
      activeIndex: () => activeRef.current,
      volume: () => volumeRef.current,
      setActive,
      resetTimes,
      scrollToSlide: (index) => feedRef.current.scrollToSlide(index),
      setPlaying: setIsPlaying,
      setPillShown,
      checkGrowth: () => feedRef.current.checkGrowth(),
      switchSession: (slide) => setSessionMetadata(slide, true, SWITCH_SESSION),
      prepareSession: (slide) => updateMediaSession(slide, false, playingRef.current, sessionActions(), SESSION),
      memoryBlob: (id) => getMemoryBlob(id),
      dropMemoryCopy: deleteMemoryBlob,
      keepInMemory: (slide) => {
        if (downloading.current.has(slide.id)) return;
        downloading.current.add(slide.id);
        void fetchWholeBlob(slide.audioUrl).then((blob) => {
          downloading.current.delete(slide.id);
          if (blob) putMemoryBlob(slide.id, blob);
        });
      },
      localBlob: async (cacheId) => getMemoryBlob(cacheId) ?? (await getCachedBlob(cacheId)),
      createObjectUrl: (blob) => URL.createObjectURL(blob),
      revokeObjectUrl: (url) => URL.revokeObjectURL(url),
      markFailed: (trackId, failed) => setFailedTrackIds((ids) => markId(ids, trackId, failed)),
    };
  }

  // The element's events; "ended" switches the source inside the event.
  useEffect(() => {
    const env = envRef.current;
    if (!audio || !env) return;
    const onTime = () => setCurrentTime(audio.currentTime);
    const onMeta = () => setDuration(Number.isFinite(audio.duration) ? audio.duration : 0);
    const onPlaying = () => {
      setIsPlaying(true);
      setPillShown(false);
    };
    const onError = () => {
      onAudioError(env, audio.getAttribute('src') === null ? '' : audio.src, window.location.href);
    };
    const onEnded = () => {
      onEndedSwitch(env);
    };
    audio.addEventListener('timeupdate', onTime);
    audio.addEventListener('loadedmetadata', onMeta);
    audio.addEventListener('playing', onPlaying);
    audio.addEventListener('error', onError);
    audio.addEventListener('ended', onEnded);
    // An address that stops sending counts as an error of the element.
    const stopWatch = watchStream(audio, () => {
      console.warn('[Audio] stream stalled:', audio.src.slice(0, 80));
      onError();
    });
    return () => {
      stopWatch();
      audio.removeEventListener('timeupdate', onTime);
      audio.removeEventListener('loadedmetadata', onMeta);
      audio.removeEventListener('playing', onPlaying);
      audio.removeEventListener('error', onError);
      audio.removeEventListener('ended', onEnded);
    };
  }, [audio, setIsPlaying]);

  // Paused and emptied when the player goes.
  useEffect(
    () => () => {
      if (!audio) return;
      releaseSource(audio);
      if (state.ownedUrl !== null) URL.revokeObjectURL(state.ownedUrl);
      state.ownedUrl = null;
    },
    [audio, state],
  );

  // The play intent drives the element on audio slides. It runs before the
  // source preparation, so that a context switch's pause comes before the
  // new list's first track starts (once the user has tapped).
  const firstIntent = useRef(true);
  useEffect(() => {
    if (firstIntent.current) {
      firstIntent.current = false;
      return;
    }
    if (envRef.current) onPlayIntent(envRef.current, isPlaying);
    if (typeof navigator !== 'undefined' && navigator.mediaSession) {
      navigator.mediaSession.playbackState = isPlaying ? 'playing' : 'paused';
    }
  }, [isPlaying]);

  // Source preparation: a new active slide, a new track there, or a new list.
  const activeId = slides[activeIndex]?.id;
  useEffect(() => {
    if (envRef.current) onActiveSlideChanged(envRef.current);
  }, [activeIndex, activeId, generation]);

  // The element's volume follows the setting (the silent loop stays at 0 until the next audio slide).
  useEffect(() => {
    if (audio && state.currentSource !== 'silent') audio.volume = volume;
  }, [audio, state, volume]);

  // Shown again: the scroller stands at the slide that plays.
  useEffect(() => {
    const onVisibility = () => {
      if (document.visibilityState !== 'visible') return;
      const scroller = feedRef.current.scrollerRef.current;
      if (!scroller) return;
      const height = scroller.clientHeight;
      const active = activeRef.current;
      if (!needsRealign(scroller.scrollTop, active, height)) return;
      feedRef.current.holdFor(ADVANCE_SCROLL_MS);
      scroller.scrollTo({ top: active * height, behavior: 'instant' });
    };
    document.addEventListener('visibilitychange', onVisibility);
    return () => document.removeEventListener('visibilitychange', onVisibility);
  }, [activeRef]);

  /** A tap on a disc or play button: the user has activated playback; playing toggles. */
  const togglePlay = useCallback(() => {
    state.userActivated = true;
    setIsPlaying((playing) => !playing);
  }, [setIsPlaying, state]);

  /** The pill: activated, playing, and the active audio slide starts inside the tap. */
  const unmute = useCallback(() => {
    state.userActivated = true;
    setIsPlaying(true);
    const env = envRef.current;
    if (env && !isEmbedSlide(slidesRef.current[activeRef.current])) playForUser(env);
  }, [activeRef, setIsPlaying, slidesRef, state]);

  /** Context switches: the element paused and emptied, its source forgotten. */
  const pauseAndEmpty = useCallback(() => {
    if (!audio) return;
    releaseSource(audio);
    forgetSource({ state });
    if (state.ownedUrl !== null) URL.revokeObjectURL(state.ownedUrl);
    state.ownedUrl = null;
  }, [audio, state]);

  const seek = useCallback(
    (seconds: number) => {
      if (audio && Number.isFinite(seconds)) audio.currentTime = seconds;
    },
    [audio],
  );

  // The mute button: 0, or back to the volume before muting.
  const lastVolume = useRef(1);
  const toggleMute = useCallback(() => {
    setVolume((current) => {
      if (current > 0) {
        lastVolume.current = current;
        return 0;
      }
      return lastVolume.current;
    });
  }, []);

  return {
    audio,
    state,
    volume,
    currentTime,
    duration,
    pillShown,
    failedTrackIds,
    resetTimes,
    togglePlay,
    unmute,
    pauseAndEmpty,
    seek,
    toggleMute,
  };
}

export type TouchPlayback = ReturnType<typeof useTouchPlayback>;
