// Client of the AI service: YouTube search, trending videos, link imports and
// the upload of a local file's bytes. Its members are snake case. No cache,
// no retry, no time-out of its own; every credentialed call takes a fresh ID
// token.
import { settings } from '@/settings';
import type { Track } from '@/player/track';
import { asText, failedBody, requireIdToken } from './community';

export interface YoutubeSearchItem {
  youtube_id: string;
  title: string;
  artist: string;
  duration_sec: number;
  thumbnail: string;
}

export interface TrendingItem {
  youtube_id: string;
  title: string;
  channel: string;
  duration_sec: number;
  thumbnail: string;
  /** A number, or a text whose digits give it. */
  view_count: number | string;
  source_tag: string;
  youtube_url: string;
}

export interface ImportResult {
  track_id: string;
  title: string;
  artist: string;
  audio_url: string;
  duration_sec: number;
  source: string;
  cover_url?: string;
}

/** What the caller knows of an uploaded file (camel case, as tracks name it). */
export interface UploadMetadata {
  title?: string | null;
  artist?: string | null;
  durationSec?: number | null;
  coverUrl?: string | null;
  sourceTrackId?: string | null;
}

/** The upload's body, members in this order. */
export interface UploadLocalRequest {
  audio_base64: string;
  filename: string;
  title: string;
  artist: string;
  duration_sec: number;
  cover_url: string;
  source_track_id: string;
}

const MUSIC = '/api/v1/music';

/** The error of a failed answer: the body's `detail` text when there is one, else the fallback. */
async function failure(response: Response, fallback: string): Promise<Error> {
  const { detail } = await failedBody(response);
  if (detail === undefined || detail === null || detail === '') return new Error(fallback);
  const text = asText(detail);
  return new Error(text !== '' ? text : fallback);
}

async function post<T>(path: string, token: string, body: unknown, fallback: string): Promise<T> {
  const response = await fetch(`${settings.aiServiceUrl}${path}`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  if (!response.ok) throw await failure(response, fallback);
  return (await response.json()) as T;
}

let lastStamp = 0;

/** The time in milliseconds, strictly increasing across calls, so no two searches share an address. */
export function searchStamp(): number {
  const now = Date.now();
  lastStamp = now > lastStamp ? now : lastStamp + 1;
  return lastStamp;
}

export async function searchYoutube(query: string, limit = 10): Promise<YoutubeSearchItem[]> {
  const token = await requireIdToken();
  const url = `${settings.aiServiceUrl}${MUSIC}/search?q=${encodeURIComponent(query)}&limit=${limit}&_t=${searchStamp()}`;
  const response = await fetch(url, { headers: { Authorization: `Bearer ${token}` } });
  if (!response.ok) throw await failure(response, 'Search failed');
  return (await response.json()) as YoutubeSearchItem[];
}

export async function importYoutube(url: string): Promise<ImportResult> {
  const token = await requireIdToken();
  return post<ImportResult>(`${MUSIC}/import-youtube`, token, { url }, 'Import failed');
}

export async function importTiktok(url: string): Promise<ImportResult> {
  const token = await requireIdToken();
  return post<ImportResult>(`${MUSIC}/import-tiktok`, token, { url }, 'TikTok import failed');
}

const BASE64_CHUNK = 0x8000;

/**
 * Standard base64 (with padding) of the bytes, through the browser's encoder
 * over their Latin-1 text. The text is built in chunks: one call over a whole
 * file would overflow the stack.
 */
export function bytesToBase64(bytes: Uint8Array): string {
  const parts: string[] = [];
  for (let start = 0; start < bytes.length; start += BASE64_CHUNK) {
    parts.push(String.fromCharCode(...bytes.subarray(start, start + BASE64_CHUNK)));
  }
  return btoa(parts.join(''));
}

/** The upload's body; only absent or null metadata is replaced (a given empty text stays). */
export function uploadRequest(base64: string, fileName: string, metadata: UploadMetadata = {}): UploadLocalRequest {
  return {
    audio_base64: base64,
    filename: fileName,
    title: metadata.title ?? fileName,
    artist: metadata.artist ?? '',
    duration_sec: metadata.durationSec ?? 0,
    cover_url: metadata.coverUrl ?? '',
    source_track_id: metadata.sourceTrackId ?? '',
  };
}

/**
 * Uploads a file's bytes (a Blob, or read from an address such as its asset
 * URL) and answers its public address.
 */
export async function uploadLocalFile(source: Blob | string, fileName: string, metadata?: UploadMetadata): Promise<string> {
  const token = await requireIdToken();
  let bytes: ArrayBuffer;
  if (typeof source === 'string') {
    const file = await fetch(source);
    if (!file.ok) throw new Error(`Cannot read local file: ${fileName}`);
    bytes = await file.arrayBuffer();
  } else {
    bytes = await source.arrayBuffer();
  }
  const base64 = bytesToBase64(new Uint8Array(bytes));
  const answer = await post<{ public_url: string }>(
    `${MUSIC}/upload-local`,
    token,
    uploadRequest(base64, fileName, metadata),
    'Upload failed',
  );
  return answer.public_url;
}

/** Address of a page of trending videos for a content language; no credential. */
export function trendingMusicUrl(lang: string, limit: number, offset: number): string {
  return `${settings.aiServiceUrl}/api/v1/trending/music?lang=${encodeURIComponent(lang)}&limit=${limit}&offset=${offset}`;
}

/** A track from an import's result; an empty or absent title or artist reads "Unknown". */
export function importResultToTrack(result: ImportResult): Track {
  const track: Track = {
    id: result.track_id,
    title: result.title || 'Unknown',
    artist: result.artist || 'Unknown',
    audioUrl: result.audio_url,
    durationSec: result.duration_sec,
    source: result.source,
  };
  if (result.cover_url !== undefined && result.cover_url !== null) track.thumbnailUrl = result.cover_url;
  return track;
}
