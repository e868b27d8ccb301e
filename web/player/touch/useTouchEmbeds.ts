// The touch-device player's YouTube and Facebook layers as a hook: the
// YouTube embed made once and driven per activation (kick, watchdog, poll,
// messages), the always-muted Facebook plugin with its end messages and
// watchdog, and `stopEmbeds` for context switches.
'use client';

import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import { EMBED_FADE_MS } from '../embeds/handover';
import { facebookPluginUrl, startFacebookActivation } from '../embeds/facebook';
import { windowMessages, type MessageSource } from '../embeds/messages';
import { postCommand, startYouTubeActivation, youtubeCommand } from '../embeds/youtube';
import type { Slide } from '../track';
import { TOUCH_YOUTUBE_RULES, touchYouTubeTargetOrigin } from './rules';

export interface TouchEmbedsOptions {
  slides: readonly Slide[];
  activeIndex: number;
  /**
   * Changes whenever the feed's slides are replaced. A context switch stops
   * the embeds, and the new feed's active embed starts anew even when it is
   * the same video at the same place (a list played again, a channel's
   * tracks played as a list).
   */
  generation?: number;
  /** After an embed's end and fade: the next slide, when there is one. */
  moveTo: (index: number) => void;
  resetTimes: () => void;
  scrollerRef: RefObject<HTMLDivElement | null>;
  messages?: MessageSource;
}

export function useTouchEmbeds({ slides, activeIndex, generation = 0, moveTo, resetTimes, scrollerRef, messages = windowMessages }: TouchEmbedsOptions) {
  const activeSlide: Slide | undefined = slides[activeIndex];
  const slideCount = slides.length;
  const frameRef = useRef<HTMLIFrameElement | null>(null);
  const [frameVideoId, setFrameVideoId] = useState<string | null>(null);
  const loadedYoutubeId = useRef<string | null>(null);
  const [youtubeConfirmed, setYoutubeConfirmed] = useState(false);
  const [youtubeFading, setYoutubeFading] = useState(false);
  const [facebookAddress, setFacebookAddress] = useState<string | null>(null);
  const [facebookFading, setFacebookFading] = useState(false);
  const facebookShown = useRef(false);
  facebookShown.current = facebookAddress !== null;
  const countRef = useRef(slideCount);
  countRef.current = slideCount;
  const moveRef = useRef(moveTo);
  moveRef.current = moveTo;
  const resetTimesRef = useRef(resetTimes);
  resetTimesRef.current = resetTimes;
  const activeYoutube = useRef(false);
  activeYoutube.current = Boolean(activeSlide?.youtubeId);

  const send = useCallback((command: string) => postCommand(frameRef.current, command, touchYouTubeTargetOrigin()), []);

  // The embed is made once, with the first YouTube track the slides hold.
  const firstYoutubeId = frameVideoId === null ? slides.find((slide) => slide.youtubeId)?.youtubeId : undefined;
  useEffect(() => {
    if (firstYoutubeId) {
      loadedYoutubeId.current = firstYoutubeId;
      setFrameVideoId(firstYoutubeId);
    }
  }, [firstYoutubeId]);

  /** Moves on after an embed's end, unless it was the last slide. */
  const afterEnd = useCallback((index: number, resetTimesToo: boolean) => {
    const next = index + 1;
    if (next >= countRef.current) return;
    moveRef.current(next);
    if (resetTimesToo) resetTimesRef.current();
  }, []);

  // One YouTube activation per active YouTube slide.
  const youtubeId = activeSlide?.youtubeId;
  const trackId = activeSlide?.id;
  const durationSec = activeSlide?.durationSec;
  useEffect(() => {
    if (!youtubeId || trackId === undefined) return;
    setYoutubeFading(false);
    setYoutubeConfirmed(false);
    if (frameRef.current && loadedYoutubeId.current !== youtubeId) {
      loadedYoutubeId.current = youtubeId;
      send(youtubeCommand.load(youtubeId));
    }
    const index = activeIndex;
    const end = startYouTubeActivation({
      videoId: youtubeId,
      trackId,
      durationSec: typeof durationSec === 'number' && durationSec > 0 ? durationSec : 0,
      send,
      setStarted: () => setYoutubeConfirmed(true),
      setFading: () => setYoutubeFading(true),
      handOver: () => afterEnd(index, false),
      messages,
      rules: TOUCH_YOUTUBE_RULES,
    });
    return () => {
      end();
      // Leaving for a slide without a YouTube video stops it.
      if (!activeYoutube.current) send(youtubeCommand.stop());
    };
  }, [activeIndex, generation, youtubeId, trackId, durationSec, send, afterEnd, messages]);

  // The Facebook plugin follows the active slide's Facebook id.
  const facebookId = activeSlide?.facebookId;
  const facebookIsReel = activeSlide?.facebookIsReel === true;
  const facebookDuration = activeSlide?.durationSec;
  useEffect(() => {
    if (!facebookId) {
      if (!facebookShown.current) return;
      setFacebookFading(true);
      const timer = setTimeout(() => {
        setFacebookAddress(null);
        setFacebookFading(false);
      }, EMBED_FADE_MS);
      return () => clearTimeout(timer);
    }
    setFacebookAddress(facebookPluginUrl(facebookId, facebookIsReel, true));
    setFacebookFading(false);
    const index = activeIndex;
    return startFacebookActivation({
      durationSec: facebookDuration,
      setFading: () => setFacebookFading(true),
      handOver: () => afterEnd(index, true),
      messages,
    });
  }, [activeIndex, generation, facebookId, facebookIsReel, facebookDuration, afterEnd, messages]);

  /** The embed's load: registration, then play or stop by the active slide. */
  const onFrameLoad = useCallback(() => {
    send(youtubeCommand.listen());
    send(activeYoutube.current ? youtubeCommand.play() : youtubeCommand.stop());
  }, [send]);

  /** The tap overlay: play, and the overlay goes. */
  const tapToPlay = useCallback(() => {
    setYoutubeConfirmed(true);
    send(youtubeCommand.play());
  }, [send]);

  // A touch that ends on the feed during a YouTube slide plays the video.
  const overlayShown = Boolean(youtubeId) && !youtubeConfirmed;
  const overlayShownRef = useRef(overlayShown);
  overlayShownRef.current = overlayShown;
  useEffect(() => {
    const scroller = scrollerRef.current;
    if (!scroller) return;
    const onTouchEnd = () => {
      if (!activeYoutube.current) return;
      if (overlayShownRef.current) setYoutubeConfirmed(true);
      send(youtubeCommand.play());
    };
    scroller.addEventListener('touchend', onTouchEnd, { passive: true });
    return () => scroller.removeEventListener('touchend', onTouchEnd);
  }, [scrollerRef, send]);

  /** Context switches: the video stops (the embed stays), the plugin goes. */
  const stopEmbeds = useCallback(() => {
    send(youtubeCommand.stop());
    setFacebookAddress(null);
    setFacebookFading(false);
  }, [send]);

  return {
    frameRef,
    frameVideoId,
    youtubeVisible: Boolean(youtubeId) && !youtubeFading,
    overlayShown,
    facebookAddress,
    facebookVisible: Boolean(facebookId) && !facebookFading,
    onFrameLoad,
    tapToPlay,
    stopEmbeds,
  };
}

export type TouchEmbeds = ReturnType<typeof useTouchEmbeds>;
