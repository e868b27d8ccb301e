'use client';

// Live frequency spectrum of the engine's audio element, drawn in the active
// card's sound strip in the slide's accent. The analyzer library is loaded
// on demand (its own script file, fetched when the first analyzer is needed)
// and is only built while the shared AudioContext runs, so before the user's
// first click or touch the strip stays empty and the sound untouched.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { AudioMotionAnalyzer } from 'audiomotion-analyzer';
import { AUDIO_CTX_READY_EVENT, currentAudioCtx } from '../engine';
import { loadAnalyzerClass, type AnalyzerClass } from './loadAnalyzer';
import {
  routeStraightToSpeakers,
  sourceNodeOf,
  SPECTRUM_OPTIONS,
  TRACK_GRADIENT,
  trackGradient,
  unplugSourceNode,
  type RoutedAudioElement,
} from './spectrum';

export interface SpectrumVisualizerProps {
  /** The engine's one audio element. */
  audioEl: HTMLAudioElement | null;
  /** The slide's accent, "#" and six hex digits. */
  accent: string;
}

type Analyzer = Pick<AudioMotionAnalyzer, 'registerGradient' | 'gradient' | 'destroy'>;

const isRunning = () => currentAudioCtx()?.state === 'running';

function selectTrackGradient(analyzer: Analyzer, accent: string): void {
  analyzer.registerGradient(TRACK_GRADIENT, trackGradient(accent));
  analyzer.gradient = TRACK_GRADIENT;
}

function destroyQuietly(analyzer: Analyzer | null): void {
  try {
    analyzer?.destroy();
  } catch {
    // A half-made or already destroyed analyzer.
  }
}

/**
 * Builds the analyzer for the element in the running context; none when it
 * cannot be made, and then the element is heard straight away again.
 */
function buildAnalyzer(Analyzer: AnalyzerClass, container: HTMLElement, element: RoutedAudioElement, ctx: AudioContext, accent: string): Analyzer | null {
  const node = sourceNodeOf(element, ctx);
  // The node may still go straight to the speakers from an earlier view;
  // through the analyzer as well, the track would play twice as loud.
  unplugSourceNode(element);
  let analyzer: Analyzer | null = null;
  try {
    analyzer = new Analyzer(container, { ...SPECTRUM_OPTIONS, audioCtx: ctx, source: node ?? element });
    selectTrackGradient(analyzer, accent);
  } catch {
    destroyQuietly(analyzer);
    routeStraightToSpeakers(element, ctx);
    return null;
  }
  if (!element.paused) {
    try {
      element.play()?.catch(() => undefined);
    } catch {
      // Playback goes on as it was.
    }
  }
  return analyzer;
}

export function SpectrumVisualizer({ audioEl, accent }: SpectrumVisualizerProps) {
  const containerRef = useRef<HTMLDivElement>(null);
  const [ctxReady, setCtxReady] = useState(isRunning);
  const analyzerRef = useRef<Analyzer | null>(null);
  // The element the analyzer is (being) built for.
  const elementRef = useRef<HTMLAudioElement | null>(null);
  // Each build gets a number; a load that finishes after a newer build began is dropped.
  const buildRef = useRef(0);

  useEffect(() => {
    const onReady = () => setCtxReady(isRunning());
    window.addEventListener(AUDIO_CTX_READY_EVENT, onReady);
    return () => window.removeEventListener(AUDIO_CTX_READY_EVENT, onReady);
  }, []);

  // Destroys the analyzer and sends the element it drew straight to the speakers.
  const release = useCallback(() => {
    const analyzer = analyzerRef.current;
    analyzerRef.current = null;
    destroyQuietly(analyzer);
    const element = elementRef.current;
    if (element) routeStraightToSpeakers(element, currentAudioCtx());
  }, []);

  useEffect(() => {
    const container = containerRef.current;
    if (!container || !audioEl) {
      buildRef.current += 1;
      release();
      elementRef.current = null;
      return;
    }
    // A new slide on the same element only changes colour.
    const current = analyzerRef.current;
    if (current && elementRef.current === audioEl) {
      try {
        selectTrackGradient(current, accent);
      } catch {
        // The old colours stay.
      }
      return;
    }
    release();
    elementRef.current = audioEl;
    const build = ++buildRef.current;
    loadAnalyzerClass().then(
      (Analyzer) => {
        if (build !== buildRef.current || !containerRef.current || elementRef.current !== audioEl) return;
        // Never made here: a context that is not running would hold the sound
        // in a suspended graph. The next "audioCtxReady" builds again.
        const ctx = currentAudioCtx();
        if (!ctx || ctx.state !== 'running') return;
        analyzerRef.current = buildAnalyzer(Analyzer, containerRef.current, audioEl, ctx, accent);
      },
      () => undefined, // the library did not load: the strip stays empty
    );
  }, [audioEl, accent, ctxReady, release]);

  useEffect(
    () => () => {
      buildRef.current += 1;
      release();
      elementRef.current = null;
    },
    [release],
  );

  return <div ref={containerRef} className="absolute inset-0" data-spectrum="" />;
}
