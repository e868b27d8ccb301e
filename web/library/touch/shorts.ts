// The touch sidebar's Shorts list: trending YouTube videos of a content
// language, played as a whole as soon as they arrive.
import { memberRecords, readNumber, readText } from '@/player/answers';
import { settings } from '@/settings';
import { youtubeVideoTrack } from '../links';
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

/** The body's `items`; anything unreadable gives none, and so does an item without a video id. */
export function shortsItems(body: unknown): ShortsItem[] {
  return memberRecords(body, 'items').flatMap((record) => {
    const youtubeId = readText(record.youtube_id);
    if (youtubeId === '') return [];
    return [
      {
        youtubeId,
        title: readText(record.title),
        channel: readText(record.channel),
        durationSec: readNumber(record.duration_sec),
        thumbnail: readText(record.thumbnail),
      },
    ];
  });
}

export function shortsTrack({ youtubeId, title, channel, durationSec, thumbnail }: ShortsItem): Track {
  return youtubeVideoTrack({ youtubeId, title, artist: channel, durationSec, thumbnail });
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
