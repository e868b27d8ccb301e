// Client of the community service: the signed-in user's cloud playlists,
// published channels, likes, reports and play counts. No cache, no retry, no
// time-out of its own; every credentialed call takes a fresh ID token.
import { settings } from '@/settings';
import type { Track } from '@/player/track';
import { zelmorAuth } from './auth';

export const NOT_AUTHENTICATED = 'Not authenticated';

/** The window event fired after each successful change of a playlist. */
export const PLAYLISTS_UPDATED_EVENT = 'music-playlists-updated';

/** At most this many ids go into one play-count request. */
export const TRACK_PLAYS_LIMIT = 100;

/** A cloud playlist as the service keeps it. */
export interface Playlist {
  id: string;
  name: string;
  tracks: Track[];
}

/** A published playlist as the channel list shows it. */
export interface CommunityChannel {
  id: string;
  name: string;
  description: string;
  accent: string;
  totalLikes: number;
  hasLiked: boolean;
  genre?: string;
  mood?: string;
  tags?: string;
}

export interface ChannelStats {
  totalLikes: number;
  hasLiked: boolean;
}

/** The publish form's values. */
export interface ChannelMeta {
  name: string;
  accent: string;
  description: string;
  genre: string;
  mood: string;
  /** Tags separated by commas. */
  tags: string;
}

export type ReportReason = 'inappropriate' | 'spam' | 'copyright' | 'offensive' | 'other';

export interface ChannelReport {
  channelId: string;
  channelName: string;
  reason: ReportReason;
  details: string;
}

/** Completed plays per track id; a track without plays may be absent. */
export type TrackPlays = Record<string, number>;

/** The current user's ID token once the auth state is known; "Not authenticated" without a user. */
export async function requireIdToken(): Promise<string> {
  await zelmorAuth.authStateReady();
  const user = zelmorAuth.currentUser;
  if (!user) throw new Error(NOT_AUTHENTICATED);
  return user.getIdToken();
}

/** Like `requireIdToken`, but null for nobody signed in and for any failure. */
export async function getIdTokenOrNull(): Promise<string | null> {
  try {
    await zelmorAuth.authStateReady();
    const user = zelmorAuth.currentUser;
    return user ? await user.getIdToken() : null;
  } catch {
    return null;
  }
}

async function tokenOrThrow(): Promise<string> {
  const token = await getIdTokenOrNull();
  if (token === null) throw new Error(NOT_AUTHENTICATED);
  return token;
}

/** A member of a failed answer as the error's text: text as it is, anything else as JSON. */
export function asText(value: unknown): string {
  return typeof value === 'string' ? value : JSON.stringify(value);
}

/** The JSON body of a failed answer; an unreadable or empty body counts as an empty object. */
export async function failedBody(response: Response): Promise<Record<string, unknown>> {
  try {
    const body: unknown = JSON.parse(await response.text());
    return typeof body === 'object' && body !== null ? (body as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

/** The error of a failed answer: the body's `error` text when there is one, else the fallback. */
async function failure(response: Response, fallback: string): Promise<Error> {
  const { error } = await failedBody(response);
  if (error === undefined || error === null || error === '') return new Error(fallback);
  const text = asText(error);
  return new Error(text !== '' ? text : fallback);
}

interface Request {
  method?: string;
  token?: string;
  body?: unknown;
}

/** Sends a request: `Authorization` only with a token, `Content-Type` only with a body. */
function send(path: string, { method = 'GET', token, body }: Request = {}): Promise<Response> {
  const headers: Record<string, string> = {};
  if (token !== undefined) headers.Authorization = `Bearer ${token}`;
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  return fetch(`${settings.communityServiceUrl}${path}`, {
    method,
    headers,
    body: body === undefined ? undefined : JSON.stringify(body),
  });
}

/** Sends a request and throws the failure rule's error when it is refused. */
async function checked(path: string, request: Request, fallback: string): Promise<Response> {
  const response = await send(path, request);
  if (!response.ok) throw await failure(response, fallback);
  return response;
}

function playlistsUpdated(): void {
  window.dispatchEvent(new CustomEvent(PLAYLISTS_UPDATED_EVENT));
}

const playlistPath = (playlistId: string) => `/api/music/playlists/${playlistId}`;
const trackPath = (playlistId: string, trackId: string) =>
  `${playlistPath(playlistId)}/tracks/${encodeURIComponent(trackId)}`;

export async function listPlaylists(): Promise<Playlist[]> {
  const token = await requireIdToken();
  const response = await checked('/api/music/playlists', { token }, 'Failed to load playlists');
  const { data } = (await response.json()) as { data?: Playlist[] | null };
  return data ?? [];
}

export async function createPlaylist(name: string): Promise<Playlist> {
  const token = await requireIdToken();
  const response = await checked('/api/music/playlists', { method: 'POST', token, body: { name } }, 'Failed to create playlist');
  const { data } = (await response.json()) as { data: Playlist };
  playlistsUpdated();
  return data;
}

export async function deletePlaylist(playlistId: string): Promise<void> {
  const token = await requireIdToken();
  await checked(playlistPath(playlistId), { method: 'DELETE', token }, 'Failed to delete playlist');
  playlistsUpdated();
}

/** Adds a track; `silent` skips the change event (an upload of several files reloads once at its end). */
export async function addTrackToPlaylist(playlistId: string, track: Track, silent = false): Promise<void> {
  const token = await requireIdToken();
  await checked(`${playlistPath(playlistId)}/tracks`, { method: 'POST', token, body: { track } }, 'Failed to add track to playlist');
  if (!silent) playlistsUpdated();
}

export async function removeTrackFromPlaylist(playlistId: string, trackId: string): Promise<void> {
  const token = await requireIdToken();
  await checked(trackPath(playlistId, trackId), { method: 'DELETE', token }, 'Failed to remove track from playlist');
  playlistsUpdated();
}

export async function renameTrack(playlistId: string, trackId: string, title: string): Promise<void> {
  const token = await requireIdToken();
  await checked(trackPath(playlistId, trackId), { method: 'PATCH', token, body: { title: title.trim() } }, 'Failed to rename track');
  playlistsUpdated();
}

/**
 * Points a stored track at another address (the public address of an
 * uploaded local file) and keeps its place in the playlist.
 */
export async function setTrackAudioUrl(playlistId: string, trackId: string, audioUrl: string): Promise<void> {
  const token = await requireIdToken();
  await checked(trackPath(playlistId, trackId), { method: 'PATCH', token, body: { audioUrl } }, 'Failed to update track');
  playlistsUpdated();
}

export async function publishChannel(playlistId: string, meta: ChannelMeta): Promise<void> {
  const token = await tokenOrThrow();
  await checked(`/api/music/publish/${playlistId}`, { method: 'POST', token, body: { action: 'publish', ...meta } }, 'Failed to publish channel');
}

export async function updateChannelMeta(playlistId: string, meta: ChannelMeta): Promise<void> {
  const token = await tokenOrThrow();
  await checked(`/api/music/publish/${playlistId}`, { method: 'PATCH', token, body: meta }, 'Failed to update channel metadata');
}

export async function unpublishChannel(playlistId: string): Promise<void> {
  const token = await tokenOrThrow();
  await checked(`/api/music/publish/${playlistId}`, { method: 'POST', token, body: { action: 'unpublish' } }, 'Failed to unpublish channel');
}

/** Published channels, with `hasLiked` for the given user; a refused request gives none. */
export async function getPublicChannels(userId?: string): Promise<CommunityChannel[]> {
  const query = userId ? `?${new URLSearchParams({ userId })}` : '';
  const response = await send(`/api/music/public-channels${query}`);
  if (!response.ok) return [];
  const { data } = (await response.json()) as { data?: CommunityChannel[] | null };
  return data ?? [];
}

/** Likes or unlikes a channel: "unlike" when it is liked now. */
export async function postChannelLike(channelId: string, likedNow: boolean): Promise<ChannelStats> {
  const token = await tokenOrThrow();
  const response = await checked(
    '/api/music/channel-like',
    { method: 'POST', token, body: { channelId, action: likedNow ? 'unlike' : 'like' } },
    'Failed to toggle like',
  );
  return (await response.json()) as ChannelStats;
}

/** Like state per channel key; an empty list asks nothing, a refused request gives an empty map. */
export async function getChannelStats(ids: readonly string[], userId?: string): Promise<Record<string, ChannelStats>> {
  if (ids.length === 0) return {};
  const params = new URLSearchParams({ ids: ids.join(',') });
  if (userId) params.append('userId', userId);
  const response = await send(`/api/music/channel-stats?${params}`);
  if (!response.ok) return {};
  const { data } = (await response.json()) as { data?: Record<string, ChannelStats> | null };
  return data ?? {};
}

/**
 * Reports a channel with the token the caller took. Only a success counts as
 * sent: a refusal throws like every other change, so the dialog never thanks
 * the user for a report the service did not take.
 */
export async function reportChannel(report: ChannelReport, token: string): Promise<void> {
  await checked('/api/music/report-channel', { method: 'POST', token, body: report }, 'Failed to send report');
}

/** Counts a completed play. Not awaited by anyone and never failing. */
export function trackPlayed(trackId: string | undefined | null): void {
  if (!trackId) return;
  try {
    send('/api/music/track-played', { method: 'POST', body: { trackId } }).catch(() => undefined);
  } catch {
    // Counting a play never disturbs the player.
  }
}

/** Completed plays of the first 100 tracks; any failure gives an empty object. */
export async function getTrackPlays(trackIds: readonly string[]): Promise<TrackPlays> {
  if (trackIds.length === 0) return {};
  try {
    const ids = encodeURIComponent(trackIds.slice(0, TRACK_PLAYS_LIMIT).join(','));
    const response = await send(`/api/music/track-plays?ids=${ids}`);
    if (!response.ok) return {};
    const { data } = (await response.json()) as { data?: TrackPlays | null };
    return data ?? {};
  } catch {
    return {};
  }
}
