// Which origins the embeds belong to: the origin the YouTube player is told
// to answer, and the origins whose window messages the player believes.
import { settings } from '../../settings';

/** The product's desktop shell serves the UI from here. */
const DESKTOP_ORIGIN = 'http://localhost:3001';

/**
 * The origin the YouTube iframe posts its messages to: the page's own when
 * it is a web origin, the local server's inside the desktop shell, else the
 * public web site's.
 */
export function embedOrigin(pageOrigin: string, desktop: boolean, siteOrigin: string = settings.siteOrigin): string {
  if (pageOrigin.startsWith('http')) return pageOrigin;
  if (desktop) return DESKTOP_ORIGIN;
  return siteOrigin;
}

/** The embed origin of the current page. */
export function currentEmbedOrigin(): string {
  if (typeof window === 'undefined') return settings.siteOrigin;
  return embedOrigin(window.location.origin, window.__PAVIX_DESKTOP__ === true);
}

/**
 * True when `origin` is exactly a web origin of the host named by `hostUrl`
 * (same scheme and port) or of one of its subdomains. A leading "www." of
 * the configured host is dropped, so "https://www.youtube.com" admits
 * "https://youtube.com", "https://www.youtube.com" and "https://m.youtube.com".
 */
export function originOfHost(origin: unknown, hostUrl: string): boolean {
  if (typeof origin !== 'string' || origin === '' || origin === 'null') return false;
  let given: URL;
  let host: URL;
  try {
    given = new URL(origin);
    host = new URL(hostUrl);
  } catch {
    return false;
  }
  // Only a bare origin, never an address with a path or credentials.
  if (given.origin !== origin) return false;
  if (given.protocol !== host.protocol || given.port !== host.port) return false;
  const domain = host.hostname.replace(/^www\./, '');
  return given.hostname === domain || given.hostname.endsWith(`.${domain}`);
}

/** Messages of the YouTube player come from YouTube's host or its no-cookie embed host. */
export function isYouTubeMessageOrigin(origin: unknown): boolean {
  return originOfHost(origin, settings.youtubeHost) || originOfHost(origin, settings.youtubeEmbedHost);
}

/** Messages of the Facebook video plugin come from Facebook's web host. */
export function isFacebookMessageOrigin(origin: unknown): boolean {
  return originOfHost(origin, settings.facebookHost);
}

/** The origin commands to the YouTube iframe are addressed to. */
export function youtubeEmbedTargetOrigin(): string {
  try {
    return new URL(settings.youtubeEmbedHost).origin;
  } catch {
    return settings.youtubeEmbedHost;
  }
}
