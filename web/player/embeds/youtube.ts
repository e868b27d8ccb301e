// The YouTube embed: the iframe's address and permissions, the commands of
// its postMessage protocol, the rules that read its messages, and one
// activation (kick, watchdog, poll, message listener, guarded hand-over).
import { settings } from '../../settings';
import { guardedHandOver } from './handover';
import { isYouTubeMessageOrigin, youtubeEmbedTargetOrigin } from './hosts';
import { codeNumber, finiteNumber, parsePayload, type EmbedMessage, type MessageSource, type Payload } from './messages';

export const YOUTUBE_ALLOW = 'autoplay; encrypted-media; gyroscope; picture-in-picture; fullscreen';

/** Play is sent this long after an activation, whatever the player reported. */
export const YOUTUBE_KICK_MS = 1_800;
export const YOUTUBE_POLL_MS = 1_000;
/** Watchdog when the length is unknown or 10 s or less. */
export const YOUTUBE_FALLBACK_WATCHDOG_MS = 300_000;

/**
 * The iframe's address, built once when the iframe is created. The touch
 * player writes its fixed origin unencoded (`encodeOrigin` false).
 */
export function youtubeEmbedUrl(
  videoId: string,
  origin: string,
  host: string = settings.youtubeEmbedHost,
  { encodeOrigin = true }: { encodeOrigin?: boolean } = {},
): string {
  return (
    `${host}/embed/${encodeURIComponent(videoId)}` +
    `?autoplay=1&playsinline=1&rel=0&modestbranding=1&enablejsapi=1&origin=${encodeOrigin ? encodeURIComponent(origin) : origin}`
  );
}

/** The commands, each a JSON text with its members in protocol order. */
export const youtubeCommand = {
  listen: (): string => JSON.stringify({ event: 'listening' }),
  listenWithId: (trackId: string): string => JSON.stringify({ event: 'listening', id: trackId }),
  load: (videoId: string): string => JSON.stringify({ event: 'command', func: 'loadVideoById', args: [videoId, 0] }),
  play: (): string => JSON.stringify({ event: 'command', func: 'playVideo', args: [] }),
  stop: (): string => JSON.stringify({ event: 'command', func: 'stopVideo', args: [] }),
  askData: (): string => JSON.stringify({ event: 'command', func: 'getVideoData', args: [] }),
} as const;

/** The iframe's window as far as commands need it. */
export interface CommandTarget {
  contentWindow: { postMessage(message: string, targetOrigin: string): void } | null;
}

/**
 * Posts a command to the iframe's window, addressed to the embed host's
 * origin so that nothing reaches a page the frame may have been navigated
 * to. A missing iframe or a failing post sends nothing.
 */
export function postCommand(
  frame: CommandTarget | null | undefined,
  text: string,
  targetOrigin: string = youtubeEmbedTargetOrigin(),
): void {
  try {
    frame?.contentWindow?.postMessage(text, targetOrigin);
  } catch {
    // The frame is gone or not reachable; nothing changes.
  }
}

/** Error codes that mean the video cannot be played here. */
const SKIPPED_ERROR_CODES = new Set([2, 5, 100, 101, 150, 153]);

/** What one player message asks of the activation. */
export interface YouTubeMessageEffect {
  /** The video ended or cannot play: hand over. */
  end: boolean;
  /** Playback is known to have started. */
  started: boolean;
  /** A new known duration (seconds): re-arm the watchdog from now. */
  rearmDuration: number | null;
  /** A console warning to write. */
  warning: string | null;
}

const NOTHING: YouTubeMessageEffect = { end: false, started: false, rearmDuration: null, warning: null };

function describeCode(code: unknown): string {
  try {
    return typeof code === 'object' && code !== null ? JSON.stringify(code) : String(code);
  } catch {
    return '?';
  }
}

function isPayload(value: unknown): value is Payload {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * The message rules, first match wins: an error (skipped codes end), state
 * 0 ends, state 1 starts, and an "infoDelivery" object may end by its
 * state, start, bring a new duration and end by the time rule.
 */
export function youtubeMessageEffect(
  payload: Payload,
  knownDuration: number,
  videoId: string,
  { handleErrors = true }: { handleErrors?: boolean } = {},
): YouTubeMessageEffect {
  const { event, info } = payload;
  if (event === 'onError') {
    if (!handleErrors) return NOTHING;
    const code = info !== undefined && info !== null ? info : payload.data;
    const number = codeNumber(code);
    return {
      ...NOTHING,
      end: number !== null && SKIPPED_ERROR_CODES.has(number),
      warning: `[YouTube Error] ${describeCode(code)} | videoId: ${videoId}`,
    };
  }
  if (event === 'onStateChange') {
    const state = codeNumber(info);
    if (state === 0) return { ...NOTHING, end: true };
    if (state === 1) return { ...NOTHING, started: true };
    return NOTHING;
  }
  if (event === 'infoDelivery' && isPayload(info)) {
    const state = codeNumber(info.playerState);
    if (state === 0) return { ...NOTHING, end: true };
    const duration = finiteNumber(info.duration);
    let known = knownDuration;
    let rearmDuration: number | null = null;
    if (duration !== null && duration > 0 && duration !== known) {
      known = duration;
      rearmDuration = duration;
    }
    const time = finiteNumber(info.currentTime);
    return {
      end: known > 0 && time !== null && time >= known - 0.5,
      started: state === 1,
      rearmDuration,
      warning: null,
    };
  }
  return NOTHING;
}

/** How an activation ends by itself; the players differ here. */
export interface YouTubeActivationRules {
  /** The watchdog's delay for the slide's `durationSec` (0 when unknown). */
  watchdogMs: (durationSec: number) => number;
  /** A newly reported duration re-arms the watchdog from now (+10 s). */
  rearmOnDuration: boolean;
  /** Error messages are read (skipped codes end, others warn). */
  handleErrors: boolean;
  /** Whose messages are believed. */
  acceptsOrigin: (origin: unknown) => boolean;
}

/** The desktop feed's rules: duration + 10 s or 300 s, re-armed, errors read. */
export const DESKTOP_YOUTUBE_RULES: YouTubeActivationRules = {
  watchdogMs: (durationSec) => (durationSec > 10 ? (durationSec + 10) * 1000 : YOUTUBE_FALLBACK_WATCHDOG_MS),
  rearmOnDuration: true,
  handleErrors: true,
  acceptsOrigin: isYouTubeMessageOrigin,
};

export interface YouTubeActivationOptions {
  videoId: string;
  trackId: string;
  /** The slide's `durationSec`; 0 or less means unknown. */
  durationSec: number;
  /** Posts one command to the iframe (guarded). */
  send: (command: string) => void;
  setStarted: () => void;
  /** Starts the overlay's fade-out. */
  setFading: () => void;
  /** After the fade: mark the next audio start to fade in and advance the feed. */
  handOver: () => void;
  messages: MessageSource;
  warn?: (text: string) => void;
  /** The desktop feed's rules unless given. */
  rules?: YouTubeActivationRules;
}

/**
 * One activation of a YouTube slide: the play kick, the watchdog, the 1-s
 * poll and the message listener. Every end signal goes through one guarded
 * `finishEmbed`; the returned function ends the activation and clears all of
 * it, which also cancels a hand-over still in its fade.
 */
export function startYouTubeActivation(options: YouTubeActivationOptions): () => void {
  const { videoId, trackId, send, setStarted, setFading, handOver, messages } = options;
  const warn = options.warn ?? ((text: string) => console.warn(text));
  const rules = options.rules ?? DESKTOP_YOUTUBE_RULES;
  let known = options.durationSec > 0 ? options.durationSec : 0;
  let active = true;
  const handOverOnce = guardedHandOver(setFading, handOver);
  const finishEmbed = handOverOnce.finish;

  const kick = setTimeout(() => {
    setStarted();
    send(youtubeCommand.play());
  }, YOUTUBE_KICK_MS);

  let watchdog = setTimeout(finishEmbed, rules.watchdogMs(known));

  const poll = setInterval(() => {
    send(youtubeCommand.listenWithId(trackId));
    send(youtubeCommand.askData());
  }, YOUTUBE_POLL_MS);

  const onMessage = (event: EmbedMessage) => {
    if (!active || !rules.acceptsOrigin(event?.origin)) return;
    const payload = parsePayload(event.data);
    if (!payload) return;
    const effect = youtubeMessageEffect(payload, known, videoId, { handleErrors: rules.handleErrors });
    if (effect.warning !== null) warn(effect.warning);
    if (effect.end) {
      finishEmbed();
      return;
    }
    if (effect.started) setStarted();
    if (effect.rearmDuration !== null) {
      known = effect.rearmDuration;
      if (rules.rearmOnDuration) {
        clearTimeout(watchdog);
        watchdog = setTimeout(finishEmbed, (known + 10) * 1000);
      }
    }
  };
  messages.addEventListener('message', onMessage);

  return () => {
    if (!active) return;
    active = false;
    messages.removeEventListener('message', onMessage);
    clearTimeout(kick);
    clearTimeout(watchdog);
    clearInterval(poll);
    handOverOnce.cancel();
  };
}
