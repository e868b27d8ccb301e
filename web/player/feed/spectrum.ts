// The spectrum view's fixed parts: the analyzer's options, the accent
// gradient, and the routing of the engine's audio element through the shared
// AudioContext. No React and no analyzer library here.
import type { ConstructorOptions, GradientOptions } from 'audiomotion-analyzer';

/** Name of the accent gradient registered on every analyzer. */
export const TRACK_GRADIENT = 'track';

/**
 * Options of every analyzer besides its context and source. The output to the
 * speakers stays at the library's default (on): while an analyzer exists the
 * element is heard through it.
 */
export const SPECTRUM_OPTIONS = {
  mode: 2,
  gradient: 'prism',
  showBgColor: false,
  overlay: true,
  showScaleX: false,
  showScaleY: false,
  showPeaks: false,
  reflexRatio: 0.35,
  reflexAlpha: 0.15,
  barSpace: 0.35,
  minFreq: 30,
  maxFreq: 16000,
  smoothing: 0.6,
  fillAlpha: 1,
  lineWidth: 0,
  minDecibels: -85,
  maxDecibels: -20,
} as const satisfies ConstructorOptions;

/** One hex pair of "#rrggbb" as a number; a pair that is not two hex digits counts as 0. */
function channel(accent: string, at: number): number {
  const pair = accent.slice(at, at + 2);
  return /^[0-9a-f]{2}$/i.test(pair) ? parseInt(pair, 16) : 0;
}

/** The accent ("#" and six hex digits) as a CSS rgba() colour with the given alpha. */
export function accentRgba(accent: string, alpha: number): string {
  return `rgba(${channel(accent, 1)},${channel(accent, 3)},${channel(accent, 5)},${alpha})`;
}

/** The "track" gradient: the accent fading from full at the top to 0.22 at the bottom, on no background. */
export function trackGradient(accent: string): GradientOptions {
  return {
    bgColor: 'transparent',
    colorStops: [
      { pos: 0, color: accentRgba(accent, 1) },
      { pos: 0.45, color: accentRgba(accent, 0.82) },
      { pos: 1, color: accentRgba(accent, 0.22) },
    ],
  };
}

/**
 * An element routed through the shared context. An element can be given one
 * media-element source node in its lifetime, so the node is kept on the
 * element and every later analyzer (and the engine) reuses it.
 */
export type RoutedAudioElement = HTMLMediaElement & { _audioSourceNode?: MediaElementAudioSourceNode };

/** The element's source node, made in `ctx` on first need; none when it cannot be made. */
export function sourceNodeOf(element: RoutedAudioElement, ctx: AudioContext): MediaElementAudioSourceNode | undefined {
  if (!element._audioSourceNode) {
    try {
      element._audioSourceNode = ctx.createMediaElementSource(element);
    } catch {
      return undefined;
    }
  }
  return element._audioSourceNode;
}

/** Unplugs the element's node from everything it feeds; errors ignored. */
export function unplugSourceNode(element: RoutedAudioElement): void {
  try {
    element._audioSourceNode?.disconnect();
  } catch {
    // Nothing connected, or a node of another context.
  }
}

/**
 * Once the element has a node it is heard only through the context: with no
 * analyzer in between, the node goes straight to the speakers. Each step's
 * errors are ignored.
 */
export function routeStraightToSpeakers(element: RoutedAudioElement, ctx: AudioContext | null): void {
  const node = element._audioSourceNode;
  if (!ctx || !node) return;
  unplugSourceNode(element);
  try {
    node.connect(ctx.destination);
  } catch {
    // A node of a context that has gone.
  }
}
