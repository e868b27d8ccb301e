import type { Track } from '@/player/track';
import type { FeedVideoItem } from './feedItems';

/** The track a feed item is saved as: a silent TikTok video with its cover. */
export function feedItemTrack(item: FeedVideoItem): Track {
  return {
    id: item.id,
    title: item.caption !== '' ? item.caption : item.channelName,
    artist: item.channelName,
    audioUrl: '',
    durationSec: 0,
    source: 'tiktok',
    thumbnailUrl: item.coverUrl,
    tiktokId: item.id,
    isVideo: true,
  };
}
