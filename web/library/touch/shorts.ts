// The touch sidebar's Shorts list: trending YouTube videos of a content
// language, played as a whole as soon as they arrive.
import { settings } from '@/settings';
import type { Track } from '@/player/track';

export type ContentLanguage = 'vi' | 'en';

export const SHORTS_LIMIT = 40;

/** A trending video as the sidebar keeps it; members of the wrong type read as absent. */
export interface ShortsItem {
  youtubeId: string;
  title: string;
  channel: string;
  durationSec: number;
  thumbnail: string;
}

export function trendingUrl(baseUrl: string, lang: ContentLanguage): string {
  return `${baseUrl.replace(/\/+$/, '')}/api/v1/trending/music?lang=${lang}&limit=${SHORTS_LIMIT}&offset=0`;
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

/** The body's `items`; anything unreadable gives none, and so does an item without a video id. */
export function shortsItems(body: unknown): ShortsItem[] {
  if (typeof body !== 'object' || body === null) return [];
  const items = (body as { items?: unknown }).items;
  if (!Array.isArray(items)) return [];
  const read: ShortsItem[] = [];
  for (const item of items) {
    if (typeof item !== 'object' || item === null) continue;
    const record = item as Record<string, unknown>;
    const youtubeId = text(record.youtube_id);
    if (youtubeId === '') continue;
    const duration = record.duration_sec;
    read.push({
      youtubeId,
      title: text(record.title),
      channel: text(record.channel),
      durationSec: typeof duration === 'number' && Number.isFinite(duration) ? duration : 0,
      thumbnail: text(record.thumbnail),
    });
  }
  return read;
}

export function shortsTrack(item: ShortsItem): Track {
  return {
    id: `yt_${item.youtubeId}`,
    title: item.title,
    artist: item.channel,
    audioUrl: `yt:${item.youtubeId}`,
    durationSec: item.durationSec,
    source: 'youtube',
    thumbnailUrl: item.thumbnail,
    youtubeId: item.youtubeId,
  };
}

/**
 * The trending list, fetched without credentials; the status is not
 * examined, and any failure gives the empty list.
 */
export async function loadShorts(lang: ContentLanguage, doFetch: typeof fetch = fetch): Promise<ShortsItem[]> {
  try {
    const response = await doFetch(trendingUrl(settings.aiServiceUrl, lang));
    return shortsItems(await response.json());
  } catch {
    return [];
  }
}
