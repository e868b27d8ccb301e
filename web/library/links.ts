// Tracks the library makes from outside videos: a YouTube search result, and
// a pasted YouTube or Facebook link. Pasted text is only matched against two
// fixed patterns; nothing of it but the matched id (11 characters of YouTube's
// id alphabet, or a run of digits) reaches the track, and so the embeds.
import type { YoutubeSearchItem } from '@/services/ai';
import type { Track } from '@/player/track';

/**
 * YouTube's main domain followed by a watch, shorts or embed path, or its
 * short-link domain, then an 11-character id; case-sensitive, and what stands
 * before the domain is not checked. No nested repetition: each attempt reads
 * a bounded number of characters, so matching is linear in the text.
 */
const YOUTUBE_LINK = /youtube\.com\/(?:watch\?v=|shorts\/|embed\/)([A-Za-z0-9_-]{11})|youtu\.be\/([A-Za-z0-9_-]{11})/;

/** Facebook's main domain followed by a reel or video path, then the digits of the id. */
const FACEBOOK_LINK = /facebook\.com\/(?:(reel)\/|watch\?v=|watch\/\?v=|video\.php\?v=)([0-9]+)/;

export interface YoutubeVideo {
  youtubeId: string;
  title: string;
  artist: string;
  durationSec: number;
  thumbnail?: string;
}

/** The track of a YouTube video, played by the YouTube embed. */
export function youtubeVideoTrack({ youtubeId, title, artist, durationSec, thumbnail }: YoutubeVideo): Track {
  return {
    id: `yt_${youtubeId}`,
    title,
    artist,
    audioUrl: `yt:${youtubeId}`,
    durationSec,
    source: 'youtube',
    ...(thumbnail !== undefined ? { thumbnailUrl: thumbnail } : {}),
    youtubeId,
  };
}

/** The track of a search result. */
export function searchResultTrack(item: YoutubeSearchItem): Track {
  const { youtube_id: youtubeId, title, artist, duration_sec: durationSec, thumbnail } = item;
  return youtubeVideoTrack({ youtubeId, title, artist, durationSec, thumbnail });
}

function youtubeLinkTrack(id: string): Track {
  return youtubeVideoTrack({ youtubeId: id, title: `YouTube – ${id}`, artist: 'YouTube', durationSec: 0 });
}

function facebookLinkTrack(id: string, reel: boolean): Track {
  const track: Track = {
    id: `fb_${id}`,
    title: `${reel ? 'Facebook Reel' : 'Facebook Video'} – ${id}`,
    artist: 'Facebook',
    audioUrl: `${reel ? 'fbreel:' : 'fb:'}${id}`,
    durationSec: 0,
    source: 'facebook',
    facebookId: id,
  };
  if (reel) track.facebookIsReel = true;
  return track;
}

/**
 * The track of a pasted link, or null when the text holds neither a YouTube
 * link nor a Facebook video or reel link. The first YouTube link in the text
 * wins; the Facebook rule is tried only when there is none.
 */
export function linkTrack(text: string): Track | null {
  const youtube = YOUTUBE_LINK.exec(text);
  if (youtube) return youtubeLinkTrack(youtube[1] ?? youtube[2]);
  const facebook = FACEBOOK_LINK.exec(text);
  if (facebook) return facebookLinkTrack(facebook[2], facebook[1] !== undefined);
  return null;
}
