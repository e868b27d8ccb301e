// The publish form's choices, the report reasons, and the publish step as a
// plain function over the operations it needs.
import type { Track } from '@/player/track';
import type { UploadMetadata } from '@/services/ai';
import type { ChannelMeta, CommunityChannel, ReportReason } from '@/services/community';
import { DEFAULT_ACCENT } from './rules';

export const channelGenres: readonly { value: string; label: string }[] = [
  { value: 'mixed', label: 'Mixed / Tổng hợp' },
  { value: 'pop', label: 'Pop' },
  { value: 'rb', label: 'R&B' },
  { value: 'hiphop', label: 'Hip-Hop' },
  { value: 'rock', label: 'Rock' },
  { value: 'electronic', label: 'Electronic' },
  { value: 'jazz', label: 'Jazz' },
  { value: 'classical', label: 'Classical' },
  { value: 'lofi', label: 'Lo-fi' },
  { value: 'indie', label: 'Indie' },
  { value: 'acoustic', label: 'Acoustic' },
  { value: 'country', label: 'Country' },
  { value: 'latin', label: 'Latin' },
  { value: 'kpop', label: 'K-Pop' },
  { value: 'viet', label: 'Nhạc Việt' },
];

export const channelMoods: readonly { value: string; label: string }[] = [
  { value: 'chill', label: 'Chill' },
  { value: 'energetic', label: 'Energetic' },
  { value: 'happy', label: 'Happy' },
  { value: 'sad', label: 'Sad' },
  { value: 'study', label: 'Study / Focus' },
  { value: 'workout', label: 'Workout' },
  { value: 'party', label: 'Party' },
  { value: 'sleep', label: 'Sleep / Relax' },
  { value: 'romance', label: 'Romance' },
];

export const reportReasons: readonly { value: ReportReason; en: string; vi: string }[] = [
  { value: 'inappropriate', en: 'Inappropriate content', vi: 'Nội dung không phù hợp' },
  { value: 'spam', en: 'Spam or scam', vi: 'Spam hoặc lừa đảo' },
  { value: 'copyright', en: 'Copyright violation', vi: 'Vi phạm bản quyền' },
  { value: 'offensive', en: 'Offensive content', vi: 'Nội dung xúc phạm' },
  { value: 'other', en: 'Other', vi: 'Lý do khác' },
];

/** The report dialog closes itself this long after the thank-you view shows. */
export const REPORT_CLOSE_MS = 2000;

/** Details of a report are cut to this many characters. */
export const REPORT_DETAILS_MAX = 500;

/** The form as a playlist's publish toggle opens it. */
export function initialPublishForm(playlistName: string): ChannelMeta {
  return { name: playlistName, accent: DEFAULT_ACCENT, description: '', genre: 'mixed', mood: '', tags: '' };
}

/**
 * Only tracks whose address begins with this literal text are uploaded
 * before publishing. The app's own addresses of files on disk use another
 * form, so publishing never sends a file from the user's disk.
 */
export const UPLOAD_PREFIX = 'asset://';

/** The upload's file name: the text after the last "/", or the track id with ".mp3". */
export function uploadFileName(track: Track): string {
  const url = track.audioUrl;
  const name = url.slice(url.lastIndexOf('/') + 1);
  return name !== '' ? name : `${track.id}.mp3`;
}

export interface PublishOperations {
  upload: (fileUrl: string, fileName: string, metadata: UploadMetadata) => Promise<string>;
  publish: (playlistId: string, meta: ChannelMeta) => Promise<void>;
  publicChannels: (userId: string) => Promise<CommunityChannel[]>;
  /** Puts an uploaded track's public address into the sidebar's copy of the playlist. */
  replaceUrl: (playlistId: string, trackId: string, url: string) => void;
}

/**
 * Uploads the playlist's "asset://" tracks one after another, in list
 * order; a failed upload leaves its track as it is and the next goes on.
 */
export async function uploadAssetTracks(playlistId: string, tracks: readonly Track[], ops: Pick<PublishOperations, 'upload' | 'replaceUrl'>): Promise<void> {
  for (const track of tracks) {
    if (typeof track.audioUrl !== 'string' || !track.audioUrl.startsWith(UPLOAD_PREFIX)) continue;
    try {
      const url = await ops.upload(track.audioUrl, uploadFileName(track), {
        title: track.title,
        artist: track.artist,
        durationSec: track.durationSec,
        coverUrl: track.thumbnailUrl,
        sourceTrackId: track.id,
      });
      ops.replaceUrl(playlistId, track.id, url);
    } catch {
      // A failed upload is silent; the publish still runs.
    }
  }
}

/**
 * The publish step after the dialog has closed: the uploads, the publish
 * request and the new community list, which it answers. A failure of the
 * publish or the list request propagates.
 */
export async function submitPublish(
  playlistId: string,
  tracks: readonly Track[],
  meta: ChannelMeta,
  userId: string,
  ops: PublishOperations,
): Promise<CommunityChannel[]> {
  await uploadAssetTracks(playlistId, tracks, ops);
  await ops.publish(playlistId, meta);
  return ops.publicChannels(userId);
}
