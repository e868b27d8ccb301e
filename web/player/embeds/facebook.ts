// The Facebook video plugin: its address, its permissions, and one
// activation (end messages and watchdog, guarded hand-over). No command is
// ever sent to the plugin.
import { settings } from '../../settings';
import { isFacebookMessageOrigin } from './hosts';
import { payloadText, type EmbedMessage, type MessageSource } from './messages';
import { guardedHandOver } from './handover';

export const FACEBOOK_ALLOW = 'autoplay; clipboard-write; encrypted-media; picture-in-picture; web-share';
/** Watchdog when the length is unknown or 10 s or less. */
export const FACEBOOK_FALLBACK_WATCHDOG_MS = 180_000;

/** Texts of the plugin's messages that report the end of the video. */
export const FACEBOOK_END_PATTERN = /video[_:]end|finished.?playing|playback.?end|video.?ended/i;

/** The plugin's address for a video (or reel) page, muted or not. */
export function facebookPluginUrl(id: string, isReel: boolean, muted: boolean, host: string = settings.facebookHost): string {
  const page = isReel ? `${host}/reel/${encodeURIComponent(id)}` : `${host}/watch?v=${encodeURIComponent(id)}`;
  return (
    `${host}/plugins/video.php?href=${encodeURIComponent(page)}` +
    `&show_text=false&autoplay=1&muted=${muted ? '1' : '0'}&loop=0`
  );
}

/** True when a plugin message reports the end of the video. */
export function isFacebookEndMessage(data: unknown): boolean {
  const text = payloadText(data);
  return text !== null && FACEBOOK_END_PATTERN.test(text);
}

export interface FacebookActivationOptions {
  /** The slide's `durationSec`; absent counts as 0. */
  durationSec: number | undefined;
  setFading: () => void;
  /** After the fade: mark the next audio start to fade in and advance the feed. */
  handOver: () => void;
  messages: MessageSource;
}

/**
 * One activation of a Facebook slide: the plugin's end messages and the
 * watchdog, through one guarded `finishEmbed`. The returned function ends
 * the activation and cancels a hand-over still in its fade.
 */
export function startFacebookActivation(options: FacebookActivationOptions): () => void {
  const { setFading, handOver, messages } = options;
  const duration = typeof options.durationSec === 'number' && Number.isFinite(options.durationSec) ? options.durationSec : 0;
  let active = true;
  const handOverOnce = guardedHandOver(setFading, handOver);
  const finishEmbed = handOverOnce.finish;

  const onMessage = (event: EmbedMessage) => {
    if (!active || !isFacebookMessageOrigin(event?.origin)) return;
    if (isFacebookEndMessage(event.data)) finishEmbed();
  };
  messages.addEventListener('message', onMessage);

  const watchdog = setTimeout(finishEmbed, duration > 10 ? (duration + 5) * 1000 : FACEBOOK_FALLBACK_WATCHDOG_MS);

  return () => {
    if (!active) return;
    active = false;
    messages.removeEventListener('message', onMessage);
    clearTimeout(watchdog);
    handOverOnce.cancel();
  };
}
