// The embeds of the desktop feed as a hook: `DesktopPlayer` hands in its
// feed state; the hook runs the YouTube and Facebook activations of the
// active slide, measures the scroller and the active card, and gives back
// what the three video layers draw plus `stopEmbeds` and
// `loadFacebookUnmuted` for the feed's handlers.
'use client';

import { useCallback, useEffect, useRef, useState, useSyncExternalStore, type RefObject } from 'react';
import type { Track } from '../track';
import { EmbedsController, INITIAL_EMBEDS_STATE, type EmbedsState } from './controller';
import { windowMessages } from './messages';
import { measureCardRect, measureRect, sameRect, type Rect } from './placement';

/** The card is measured this long after the active slide or the slide count changes. */
export const CARD_MEASURE_DELAY_MS = 120;

export interface DesktopEmbedsOptions {
  slides: readonly Track[];
  activeIndex: number;
  /** Next slide, playing. */
  advance: () => void;
  /** The engine's mark that the next direct-audio start fades in. */
  setFadeInNext: (value: boolean) => void;
  /** The feed's scroller. */
  scrollerRef: RefObject<HTMLElement | null>;
  /** The element of the slide at an index; the scroller's child at that index by default. */
  getSlideElement?: (index: number) => Element | null | undefined;
  /**
   * Another view covers the feed: no activation runs (the feed stays
   * silent); when the feed shows again the active slide's embed starts anew.
   */
  hidden?: boolean;
}

export interface DesktopEmbeds {
  state: EmbedsState;
  controller: EmbedsController;
  scrollerRect: Rect | null;
  cardRect: Rect | null;
  /** Stops the YouTube video and removes the YouTube and Facebook iframes. */
  stopEmbeds: () => void;
  /** For a list started with a Facebook video: its plugin with sound. */
  loadFacebookUnmuted: (id: string, isReel: boolean) => void;
  setExpandedVideo: (expanded: boolean) => void;
}

export function useDesktopEmbeds(options: DesktopEmbedsOptions): DesktopEmbeds {
  const latest = useRef(options);
  latest.current = options;

  const [controller] = useState(
    () =>
      new EmbedsController({
        handOver: () => {
          latest.current.setFadeInNext(true);
          latest.current.advance();
        },
        messages: windowMessages,
      }),
  );
  useEffect(() => () => controller.dispose(), [controller]);

  const state = useSyncExternalStore(controller.subscribe, controller.getState, () => INITIAL_EMBEDS_STATE);

  const active = options.slides[options.activeIndex];
  const youtubeId = active?.youtubeId;
  const facebookId = active?.facebookId;
  const activeId = active?.id;
  const durationSec = active?.durationSec;
  const hidden = options.hidden === true;
  const { stopCount } = state;

  // The YouTube activation of the active slide; again after `stopEmbeds`.
  useEffect(() => {
    if (hidden) return;
    const { slides, activeIndex } = latest.current;
    return controller.activateYouTube(slides[activeIndex]);
  }, [controller, youtubeId, activeId, durationSec, stopCount, hidden]);

  // The Facebook activation follows the video id only (and `stopEmbeds`).
  useEffect(() => {
    if (hidden) return;
    const { slides, activeIndex } = latest.current;
    return controller.activateFacebook(slides[activeIndex]);
  }, [controller, facebookId, stopCount, hidden]);

  useEffect(() => {
    const { slides, activeIndex } = latest.current;
    controller.followActiveSlide(slides[activeIndex]);
  }, [controller, youtubeId, facebookId]);

  // Rectangles.
  const [scrollerRect, setScrollerRect] = useState<Rect | null>(null);
  const [cardRect, setCardRect] = useState<Rect | null>(null);

  const measureScroller = useCallback(() => {
    const next = measureRect(latest.current.scrollerRef.current);
    setScrollerRect((shown) => (sameRect(shown, next) ? shown : next));
  }, []);

  const measureCard = useCallback(() => {
    const { scrollerRef, getSlideElement, activeIndex } = latest.current;
    const slideElement = getSlideElement ? getSlideElement(activeIndex) : scrollerRef.current?.children.item(activeIndex);
    const next = measureCardRect(slideElement);
    setCardRect((shown) => (sameRect(shown, next) ? shown : next));
  }, []);

  // The scroller is watched from the first render that finds it.
  const scrollerElement = options.scrollerRef.current;
  useEffect(() => {
    measureScroller();
    if (!scrollerElement || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measureScroller);
    observer.observe(scrollerElement);
    return () => observer.disconnect();
  }, [scrollerElement, measureScroller]);

  const slideCount = options.slides.length;
  useEffect(() => {
    const timer = setTimeout(() => {
      measureCard();
      // Also catches a scroller that mounted after this hook.
      measureScroller();
    }, CARD_MEASURE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [options.activeIndex, slideCount, measureCard, measureScroller]);

  useEffect(() => {
    const onResize = () => {
      measureScroller();
      measureCard();
    };
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, [measureScroller, measureCard]);

  const stopEmbeds = useCallback(() => controller.stopEmbeds(), [controller]);
  const loadFacebookUnmuted = useCallback((id: string, isReel: boolean) => controller.loadFacebookUnmuted(id, isReel), [controller]);
  const setExpandedVideo = useCallback((expanded: boolean) => controller.setExpandedVideo(expanded), [controller]);

  return { state, controller, scrollerRect, cardRect, stopEmbeds, loadFacebookUnmuted, setExpandedVideo };
}
