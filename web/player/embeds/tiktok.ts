// The TikTok embed in the active card: its address and permissions, and the
// timer that moves the feed on (nothing is read from or sent to the embed).
import { settings } from '../../settings';
import { guardedHandOver } from './handover';

export const TIKTOK_ALLOW = 'autoplay; encrypted-media; fullscreen; picture-in-picture';

export function tiktokEmbedUrl(tiktokId: string, host: string = settings.tiktokHost): string {
  return `${host}/embed/v2/${encodeURIComponent(tiktokId)}?autoplay=1&loop=0&refer=embed`;
}

export interface TikTokTimerOptions {
  durationSec: number | undefined;
  setFading: () => void;
  /** The card's `onYouTubeEnded`. */
  onEnded: () => void;
}

/**
 * Fades the layer 3 s after the video's length and hands over 600 ms later,
 * once. A video of 10 s or less (or of unknown length) has no timer. The
 * returned function clears both timers.
 */
export function startTikTokTimer(options: TikTokTimerOptions): () => void {
  const duration = typeof options.durationSec === 'number' && Number.isFinite(options.durationSec) ? options.durationSec : 0;
  if (duration <= 10) return () => undefined;
  const handOverOnce = guardedHandOver(options.setFading, options.onEnded);
  const timer = setTimeout(handOverOnce.finish, (duration + 3) * 1000);
  return () => {
    clearTimeout(timer);
    handOverOnce.cancel();
  };
}
