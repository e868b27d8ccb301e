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

/** Our two forms of an address of a file on disk (see `localMediaUrl`), and any other asset address. */
const ASSET_PREFIXES = ['http://asset.localhost/', 'https://asset.localhost/'];

/** A track whose address only this computer (or this browser profile) can play. */
export function isLocalAddress(url: unknown): boolean {
  if (typeof url !== 'string') return false;
  const lower = url.toLowerCase();
  return lower.startsWith('local:') || lower.startsWith('asset:') || /^https?:\/\/asset\.localhost([:/]|$)/.test(lower);
}

/**
 * The file name of a path inside the app's own playlists folder: the path is
 * absolute, holds no ".", ".." or empty piece, and ends with "playlists", one
 * of the user's own playlist ids and the file's name, as the copy into a
 * playlist folder writes it. Any other path gives null: a track that names
 * some other file of the disk (one saved from someone else's channel, say)
 * never has that file uploaded.
 */
export function playlistsFolderFileName(path: string, ownPlaylistIds: ReadonlySet<string>): string | null {
  if (!path.startsWith('/')) return null;
  const pieces = path.slice(1).split('/');
  if (pieces.some((piece) => piece === '' || piece === '.' || piece === '..')) return null;
  if (pieces.length < 4) return null;
  const [folder, playlistId, fileName] = pieces.slice(-3);
  return folder === 'playlists' && ownPlaylistIds.has(playlistId) ? fileName : null;
}

/** Where the bytes of a track's own local copy are read from. */
export type LocalCopy = { kind: 'cache'; id: string } | { kind: 'file'; url: string; fileName: string };

/**
 * The user's own local copy behind a track: a "local:" track's blob in the
 * audio cache, or a file of the app's playlists folder named by one of our
 * asset addresses. Null for every other address.
 */
export function ownLocalCopy(track: Track, ownPlaylistIds: ReadonlySet<string>): LocalCopy | null {
  const url = track.audioUrl;
  if (typeof url !== 'string') return null;
  if (url.startsWith('local:')) {
    const id = url.slice('local:'.length);
    return id === '' ? null : { kind: 'cache', id };
  }
  const prefix = ASSET_PREFIXES.find((candidate) => url.startsWith(candidate));
  if (prefix === undefined) return null;
  let path: string;
  try {
    path = decodeURIComponent(url.slice(prefix.length));
  } catch {
    return null;
  }
  const fileName = playlistsFolderFileName(path, ownPlaylistIds);
  return fileName === null ? null : { kind: 'file', url, fileName };
}

export interface PublishOperations {
  /** Uploads bytes (a Blob, or the address to read them from) and answers their public address. */
  upload: (source: Blob | string, fileName: string, metadata: UploadMetadata) => Promise<string>;
  /** The audio cache's blob of a "local:" track, if this profile holds it. */
  readCached: (id: string) => Promise<Blob | undefined>;
  /** Puts the public address into the stored playlist, which the channel lists. */
  storeUrl: (playlistId: string, trackId: string, url: string) => Promise<void>;
  publish: (playlistId: string, meta: ChannelMeta) => Promise<void>;
  publicChannels: (userId: string) => Promise<CommunityChannel[]>;
  /** Puts an uploaded track's public address into the sidebar's copy of the playlist. */
  replaceUrl: (playlistId: string, trackId: string, url: string) => void;
}

async function uploadOne(track: Track, copy: LocalCopy, ops: Pick<PublishOperations, 'upload' | 'readCached'>): Promise<string> {
  let source: Blob | string = copy.kind === 'file' ? copy.url : '';
  let fileName = copy.kind === 'file' ? copy.fileName : `${track.id}.mp3`;
  if (copy.kind === 'cache') {
    const blob = await ops.readCached(copy.id);
    if (blob === undefined) throw new Error('not in this profile');
    source = blob;
    if (blob instanceof File && blob.name !== '') fileName = blob.name;
  }
  return ops.upload(source, fileName, {
    title: track.title,
    artist: track.artist,
    durationSec: track.durationSec,
    coverUrl: track.thumbnailUrl,
    sourceTrackId: track.id,
  });
}

/**
 * Uploads the user's own local copies among the playlist's tracks, one after
 * another in list order, and puts each public address into the stored
 * playlist and the sidebar's copy. Answers the local tracks that stay
 * local: not the user's own copy, not readable here, or refused on the way.
 * The channel leaves them out.
 */
export async function uploadLocalTracks(
  playlistId: string,
  tracks: readonly Track[],
  ownPlaylistIds: ReadonlySet<string>,
  ops: Pick<PublishOperations, 'upload' | 'readCached' | 'storeUrl' | 'replaceUrl'>,
): Promise<Track[]> {
  const leftOut: Track[] = [];
  for (const track of tracks) {
    if (!isLocalAddress(track.audioUrl)) continue;
    const copy = ownLocalCopy(track, ownPlaylistIds);
    if (copy === null) {
      leftOut.push(track);
      continue;
    }
    try {
      const url = await uploadOne(track, copy, ops);
      await ops.storeUrl(playlistId, track.id, url);
      ops.replaceUrl(playlistId, track.id, url);
    } catch {
      leftOut.push(track);
    }
  }
  return leftOut;
}

export interface PublishResult {
  channels: CommunityChannel[];
  /** Local tracks the channel leaves out, for the dialog to name. */
  leftOut: Track[];
}

/**
 * The publish step: the uploads, the publish request and the new community
 * list. A failure of the publish or the list request propagates.
 */
export async function submitPublish(
  playlistId: string,
  tracks: readonly Track[],
  meta: ChannelMeta,
  userId: string,
  ownPlaylistIds: ReadonlySet<string>,
  ops: PublishOperations,
): Promise<PublishResult> {
  const leftOut = await uploadLocalTracks(playlistId, tracks, ownPlaylistIds, ops);
  await ops.publish(playlistId, meta);
  return { channels: await ops.publicChannels(userId), leftOut };
}
