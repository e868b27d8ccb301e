// Plain rules of the Shorts feed: view counts, stored lists, the embed's
// address and messages, and the trending pages.
import type { TrendingItem } from '@/services/ai';
import { readIdList, writeJson } from '@/player/storage';
import { settings } from '@/settings';

export type ShortsLanguage = 'vi' | 'en';

export const PAGE_SIZE = 30;
export const SEEN_LIMIT = 2000;
export const SAVED_KEY = 'zelmor-music-shorts-saved';
export const seenKey = (language: ShortsLanguage) => `zelmor-music-shorts-seen-${language}`;

/**
 * The view count as shown before " views": a number as it is, a text by its
 * digits; "" when the count is not above 0.
 */
export function formatViewCount(value: number | string | null | undefined): string {
  let count: number;
  if (typeof value === 'number') count = value;
  else {
    const digits = String(value ?? '').replace(/\D/g, '');
    count = digits === '' ? 0 : Number.parseInt(digits, 10);
  }
  if (!(count > 0)) return '';
  if (count >= 1_000_000) return `${(count / 1_000_000).toFixed(1)}M`;
  if (count >= 1_000) return `${Math.round(count / 1_000)}K`;
  return String(count);
}

/** The page of a trending answer: its `items`, else its `data`, else none. */
export function pageItems(answer: unknown): TrendingItem[] {
  if (typeof answer !== 'object' || answer === null) return [];
  const { items, data } = answer as { items?: unknown; data?: unknown };
  if (Array.isArray(items)) return items as TrendingItem[];
  if (Array.isArray(data)) return data as TrendingItem[];
  return [];
}

export function readSeenIds(language: ShortsLanguage): string[] {
  return readIdList(seenKey(language));
}

/** Writes a language's seen ids, only the last SEEN_LIMIT of them; failures are ignored. */
export function writeSeenIds(language: ShortsLanguage, ids: readonly string[]): void {
  writeJson(seenKey(language), ids.length > SEEN_LIMIT ? ids.slice(ids.length - SEEN_LIMIT) : ids);
}

export function readSavedIds(): Set<string> {
  return new Set(readIdList(SAVED_KEY));
}

/** The saved set with the id flipped; the whole set is stored. */
export function toggleSaved(saved: ReadonlySet<string>, id: string): Set<string> {
  const next = new Set(saved);
  if (next.has(id)) next.delete(id);
  else next.add(id);
  writeJson(SAVED_KEY, [...next]);
  return next;
}

/** The no-cookie embed of the first video, parameters in the player's order. */
export function shortsEmbedUrl(host: string, videoId: string, origin: string): string {
  const params = `autoplay=1&mute=1&controls=1&playsinline=1&rel=0&modestbranding=1&enablejsapi=1&origin=${encodeURIComponent(origin)}`;
  return `${host.replace(/\/+$/, '')}/embed/${encodeURIComponent(videoId)}?${params}`;
}

export function thumbnailUrl(host: string, videoId: string): string {
  return `${host.replace(/\/+$/, '')}/vi/${encodeURIComponent(videoId)}/hqdefault.jpg`;
}

export function commandMessage(func: string, args: readonly unknown[] = []): string {
  return JSON.stringify({ event: 'command', func, args });
}

export const LISTENING_MESSAGE = JSON.stringify({ event: 'listening', id: 1 });

/** Whether a message of the embed reports the end of its video; unreadable data is not. */
export function isEndMessage(data: unknown): boolean {
  let message: unknown = data;
  if (typeof data === 'string') {
    try {
      message = JSON.parse(data);
    } catch {
      return false;
    }
  }
  if (typeof message !== 'object' || message === null) return false;
  const { event, info } = message as { event?: unknown; info?: unknown };
  if (event === 'infoDelivery') return typeof info === 'object' && info !== null && (info as { playerState?: unknown }).playerState === 0;
  return event === 'onStateChange' && info === 0;
}

/**
 * The link to the video's page: the service's `youtube_url` when it is an
 * http(s) address, else the video's watch page on YouTube's own host (an
 * address of another kind, such as "javascript:", is never linked).
 */
export function watchPageUrl(item: Pick<TrendingItem, 'youtube_id' | 'youtube_url'>, host: string = settings.youtubeHost): string {
  try {
    const url = new URL(item.youtube_url);
    if (url.protocol === 'https:' || url.protocol === 'http:') return url.href;
  } catch {
    // not an address
  }
  return `${host.replace(/\/+$/, '')}/watch?v=${encodeURIComponent(item.youtube_id)}`;
}
