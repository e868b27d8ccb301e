// The TikTok video feed's items: read from the channel files, the unseen
// ones first, and the list of ids the user has scrolled to.
import { memberRecords, readText } from '@/player/answers';
import { shuffleList } from '@/player/shuffleBag';
import { readIdList, writeJson } from '@/player/storage';
import { channelFileUrl, videoFeedChannels, type VideoFeedChannel } from './channels';

export interface FeedVideoItem {
  id: string;
  channelSlug: string;
  channelName: string;
  coverUrl: string;
  videoUrl: string;
  caption: string;
}

export const SEEN_KEY = 'zelmor-music-tiktok-video-seen';
export const SEEN_LIMIT = 2000;
/** With fewer unseen items than this the feed shows every item. */
export const MIN_UNSEEN = 10;

/** The playable items of a channel file's body, in file order; anything unreadable gives none. */
export function feedItemsFromChannelFile(body: unknown, channel: VideoFeedChannel): FeedVideoItem[] {
  return memberRecords(body, 'items').flatMap((record) => {
    const id = readText(record.id);
    const videoUrl = readText(record.videoUrl);
    if (record.hasVideo !== true || videoUrl === '' || id === '') return [];
    return [
      {
        id,
        channelSlug: channel.slug,
        channelName: channel.name,
        coverUrl: readText(record.coverUrl),
        videoUrl,
        caption: readText(record.caption),
      },
    ];
  });
}

/**
 * Every channel's items, channels in table order, one file at a time. A file
 * that cannot be fetched, answers an error status or is not JSON is skipped.
 */
export async function loadChannelItems(
  channels: readonly VideoFeedChannel[] = videoFeedChannels,
  doFetch: typeof fetch = fetch,
): Promise<FeedVideoItem[]> {
  const all: FeedVideoItem[] = [];
  for (const channel of channels) {
    try {
      const response = await doFetch(channelFileUrl(channel.slug));
      if (!response.ok) continue;
      all.push(...feedItemsFromChannelFile(await response.json(), channel));
    } catch {
      // skipped without a message
    }
  }
  return all;
}

/** The feed: the unseen items when there are at least ten, else all of them; shuffled. */
export function pickFeed(items: readonly FeedVideoItem[], seen: ReadonlySet<string>): FeedVideoItem[] {
  const unseen = items.filter((item) => !seen.has(item.id));
  return shuffleList(unseen.length >= MIN_UNSEEN ? unseen : items);
}

export function readSeen(): Set<string> {
  return new Set(readIdList(SEEN_KEY));
}

/** The stored list with `id` added once, in first-insertion order, keeping the last SEEN_LIMIT. */
export function withSeen(stored: readonly string[], id: string): string[] {
  const ids = [...new Set([...stored, id])];
  return ids.length > SEEN_LIMIT ? ids.slice(ids.length - SEEN_LIMIT) : ids;
}

/** Marks an item seen in storage (read again first); failures are ignored. */
export function markSeen(id: string): void {
  writeJson(SEEN_KEY, withSeen(readIdList(SEEN_KEY), id));
}
