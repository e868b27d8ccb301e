// Pure rules of the touch-device player: how its slides are made, which
// slides are embeds, where the feed stands after a scroll, and when its
// embeds end by themselves. The rules both players share (list order,
// growth, counts, hold windows) live in the feed's module.
import { createChannelLoader } from '../catalog';
import { toListTrack, toPlaylistSlide, type Slide, type Track } from '../track';
import { originOfHost } from '../embeds/hosts';
import { DESKTOP_YOUTUBE_RULES, youtubeEmbedUrl, type YouTubeActivationRules } from '../embeds/youtube';
import { settings } from '../../settings';

export { ADVANCE_SCROLL_MS, endMovesOn, orderTrackList, scrolledActiveIndex } from '../feed/queue';

/** The touch player's catalog loader: community reels only by their "fbreel:" URL. */
export const loadTouchChannelTracks = createChannelLoader({ reelFromPrefixOnly: true });

/** Slides of a track list: embed ids from the URL's prefix, never `isVideo`. */
export function touchListSlides(tracks: readonly Track[]): Slide[] {
  return tracks.map((track) => toPlaylistSlide(track, { idsFromPrefix: true }));
}

/** A channel's tracks as the library lists them: the six basic fields. */
export function libraryChannelTracks(tracks: readonly Track[]): Track[] {
  return tracks.map((track) => toListTrack(track, { basicFieldsOnly: true }));
}

const EMBED_PREFIXES = ['yt:', 'tt:', 'fb:', 'fbreel:'];

/**
 * A slide the audio element does not play: a YouTube, TikTok or Facebook id,
 * or a URL in one of their forms. Every other slide is an audio slide.
 */
export function isEmbedSlide(slide: Track | undefined): boolean {
  if (!slide) return false;
  if (slide.youtubeId || slide.tiktokId || slide.facebookId) return true;
  const audioUrl = typeof slide.audioUrl === 'string' ? slide.audioUrl : '';
  return EMBED_PREFIXES.some((prefix) => audioUrl.startsWith(prefix));
}

/** A slide whose middle is left to a video layer (a YouTube or Facebook id). */
export function isVideoLayerSlide(slide: Track | undefined): boolean {
  return Boolean(slide?.youtubeId || slide?.facebookId);
}

/** Whether a page shown again must move its scroller back to the active slide. */
export function needsRealign(scrollTop: number, active: number, slideHeight: number): boolean {
  return Math.abs(scrollTop - active * slideHeight) > 10;
}

/** The title line of a track without a title: "Track " and the id's last six characters. */
export function untitledTrackLabel(id: string): string {
  return `Track ${id.slice(-6)}`;
}

/** The touch YouTube watchdog: duration + 5 s, or 600 s for 10 s or less. */
export const TOUCH_YOUTUBE_FALLBACK_WATCHDOG_MS = 600_000;

/** YouTube's main host and its subdomains (the regular embed host among them), https only. */
export function isTouchYouTubeOrigin(origin: unknown): boolean {
  return typeof origin === 'string' && origin.startsWith('https:') && originOfHost(origin, settings.youtubeHost);
}

/**
 * The touch player's YouTube rules: a watchdog set once per activation and
 * never re-armed, errors not read, messages of YouTube's main host only.
 */
export const TOUCH_YOUTUBE_RULES: YouTubeActivationRules = {
  ...DESKTOP_YOUTUBE_RULES,
  watchdogMs: (durationSec) => (durationSec > 10 ? (durationSec + 5) * 1000 : TOUCH_YOUTUBE_FALLBACK_WATCHDOG_MS),
  rearmOnDuration: false,
  handleErrors: false,
  acceptsOrigin: isTouchYouTubeOrigin,
};

/** The origin the YouTube embed is told: the public web site's, unencoded. */
export function touchYouTubeEmbedUrl(videoId: string): string {
  return youtubeEmbedUrl(videoId, settings.siteOrigin, settings.youtubeHost, { encodeOrigin: false });
}

/** Where commands to the touch YouTube embed go: YouTube's main host. */
export function touchYouTubeTargetOrigin(): string {
  try {
    return new URL(settings.youtubeHost).origin;
  } catch {
    return settings.youtubeHost;
  }
}
