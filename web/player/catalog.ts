// The catalog loader: a channel key becomes the channel's track list, once
// per page. A key in UUID form is a community channel, asked of the
// community service; any other key names a catalog file of the web UI.
import { settings } from '../settings';
import { trackFromCatalogRecord, trackFromCommunityRecord, type CommunityRecordOptions, type Track } from './track';

const COMMUNITY_KEY = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

/** Whether the key names a community channel (a UUID, letters of either case). */
export function isCommunityChannelKey(key: string): boolean {
  return COMMUNITY_KEY.test(key);
}

/** Address of a community channel's tracks; the key is a UUID and goes in as it is. */
export function communityChannelTracksUrl(baseUrl: string, key: string): string {
  return `${baseUrl.replace(/\/+$/, '')}/api/music/channel-tracks/${key}`;
}

/** Address of a catalog file on the web UI's own origin. */
export function catalogFileUrl(slug: string): string {
  return `/data/music/${slug}.json`;
}

export interface ChannelLoaderOptions extends CommunityRecordOptions {
  fetch?: typeof fetch;
  communityServiceUrl?: string;
}

export type ChannelLoader = (key: string) => Promise<Track[]>;

/** The body's `tracks` (absent counts as empty); any other shape is a failure. */
function tracksMember(body: unknown): unknown[] {
  if (typeof body !== 'object' || body === null || Array.isArray(body)) throw new Error('answer is not an object');
  const tracks = (body as { tracks?: unknown }).tracks;
  if (tracks === undefined || tracks === null) return [];
  if (!Array.isArray(tracks)) throw new Error('tracks is not a list');
  return tracks;
}

/**
 * A loader with its own memo. Successful answers (an empty list included)
 * are remembered for the loader's lifetime; failures answer the empty list
 * and are asked again next time.
 */
export function createChannelLoader(options: ChannelLoaderOptions = {}): ChannelLoader {
  const memo = new Map<string, Track[]>();
  return async (key) => {
    const known = memo.get(key);
    if (known) return known;
    const community = isCommunityChannelKey(key);
    try {
      const doFetch = options.fetch ?? globalThis.fetch.bind(globalThis);
      const url = community
        ? communityChannelTracksUrl(options.communityServiceUrl ?? settings.communityServiceUrl, key)
        : catalogFileUrl(key);
      const response = await doFetch(url);
      if (!response.ok) return [];
      const records = tracksMember(await response.json());
      const tracks = records.map((record) =>
        community ? trackFromCommunityRecord(record, options) : trackFromCatalogRecord(record),
      );
      memo.set(key, tracks);
      return tracks;
    } catch {
      return [];
    }
  };
}

/**
 * A feed's channel tracks: from the feed's own memo, else from `load`. Only a
 * list with tracks is kept, since the empty list is also the loader's answer
 * to every failure: an empty channel is asked again at its next selection.
 */
export async function channelTracksFrom(memo: Map<string, Track[]>, key: string, load: ChannelLoader): Promise<Track[]> {
  const known = memo.get(key);
  if (known) return known;
  const tracks = await load(key);
  if (tracks.length > 0) memo.set(key, tracks);
  return tracks;
}

/** The page's loader, shared by every caller in the page. */
export const loadChannelTracks: ChannelLoader = createChannelLoader();
