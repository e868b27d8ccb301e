// Plain rules of the Channel tab: the user's own channels and their storage,
// colours, play-count text, the All Channels entries with their filter and
// pages, and the like flip.
import { readNumber, readText, recordsOf } from '@/player/answers';
import { checkRecord, parseStored, Unusable, usableEntries, type Shape } from '@/player/records';
import type { ChannelStats, CommunityChannel } from '@/services/community';

/** Browser-storage key of the channels made on this device, newest first. */
export const USER_CHANNELS_KEY = 'music_user_channels';

/** The colours offered for a new or published channel; the first is the default. */
export const channelColors = ['#4f46e5', '#2563eb', '#7c3aed', '#0f766e', '#db2777', '#ea580c', '#16a34a'] as const;
export const DEFAULT_ACCENT = channelColors[0];

/** The catalog slugs whose like state is asked for once the community list is known, in this order. */
export const STATS_SLUGS = ['background-music', 'nhacviet-tiktok', 'rap-tiktok', 'nhac-soi-dong', 'nhac-en-chill'] as const;

/** All Channels shows this many entries a page. */
export const PAGE_SIZE = 20;

/** A channel made on this device; it carries no tracks. */
export interface UserChannel {
  id: string;
  name: string;
  label: string;
  accent: string;
  createdAt: number;
}

const HEX_COLOUR = /^#[0-9a-fA-F]{6}$/;

/**
 * A colour safe to put into a style: "#" and six hexadecimal digits, else the
 * default. Any other text from the service or storage could reach outside
 * (an image URL in a background) or break the style.
 */
export function safeAccent(value: unknown): string {
  return typeof value === 'string' && HEX_COLOUR.test(value) ? value : DEFAULT_ACCENT;
}

/** The label of a new channel: the typed one trimmed, or the name lower-cased with each run of white space as "-". */
export function channelLabel(name: string, label: string): string {
  const typed = label.trim();
  return typed !== '' ? typed : name.trim().toLowerCase().replace(/\s+/g, '-');
}

/** A new channel, or null for a name that is empty once trimmed. */
export function makeUserChannel(name: string, label: string, accent: string, now: number): UserChannel | null {
  const trimmed = name.trim();
  if (trimmed === '') return null;
  return { id: `user_ch_${now.toString(36)}`, name: trimmed, label: channelLabel(trimmed, label), accent, createdAt: now };
}

const STORED_CHANNEL: Shape = {
  id: { type: 'nonEmptyText', required: true },
  name: { type: 'text', required: true },
  label: { type: 'text' },
  accent: { type: 'text' },
  createdAt: { type: 'number' },
};

function readUserChannel(value: unknown): UserChannel | Unusable {
  const record = checkRecord(value, STORED_CHANNEL);
  if (record instanceof Unusable) return record;
  const { id, name, label, accent, createdAt } = record as Partial<UserChannel> & { id: string; name: string };
  if (name.trim() === '') return new Unusable('name is empty');
  return { id, name, label: label ?? '', accent: safeAccent(accent), createdAt: createdAt ?? 0 };
}

/**
 * The stored channels from the key's text: absent or unreadable text gives
 * none; an unusable entry (a field missing or of another type) is dropped
 * with a warning and the others kept.
 */
export function parseUserChannels(text: string | null): UserChannel[] {
  const value = parseStored(USER_CHANNELS_KEY, text);
  if (value === undefined) return [];
  return usableEntries(USER_CHANNELS_KEY, value, readUserChannel);
}

export function loadUserChannels(): UserChannel[] {
  try {
    return parseUserChannels(localStorage.getItem(USER_CHANNELS_KEY));
  } catch {
    return [];
  }
}

/** Writes the whole list; a refused write is ignored (the list on screen keeps the change). */
export function storeUserChannels(channels: readonly UserChannel[]): void {
  try {
    localStorage.setItem(USER_CHANNELS_KEY, JSON.stringify(channels));
  } catch {
    // Storage full or unavailable.
  }
}

/**
 * A play count as the rows show it: the plain number below 1,000, from then
 * on thousands with one decimal and a lower-case "k" (1,234 gives "1.2k").
 */
export function playCountText(count: number): string {
  return count < 1000 ? String(count) : `${(count / 1000).toFixed(1)}k`;
}

/** The sum of a play-count answer's values (non-numbers count as 0). */
export function totalPlays(plays: Record<string, unknown>): number {
  let total = 0;
  for (const value of Object.values(plays)) if (typeof value === 'number' && Number.isFinite(value)) total += value;
  return total;
}

/** One entry of the All Channels dialog. */
export interface ChannelEntry {
  key: string;
  name: string;
  label: string;
  accent: string;
}

/**
 * Built-in, then user, then community channels; an entry whose key appeared
 * before is dropped (a built-in slug wins over a community id of the same text).
 */
export function allChannelEntries(
  builtin: readonly { slug: string; name: string; label: string; accent: string }[],
  user: readonly UserChannel[],
  community: readonly CommunityChannel[],
): ChannelEntry[] {
  const all: ChannelEntry[] = [
    ...builtin.map((c) => ({ key: c.slug, name: c.name, label: c.label, accent: safeAccent(c.accent) })),
    ...user.map((c) => ({ key: c.id, name: c.name, label: c.label, accent: safeAccent(c.accent) })),
    ...community.map((c) => ({
      key: c.id,
      name: typeof c.name === 'string' ? c.name : '',
      label: typeof c.description === 'string' && c.description !== '' ? c.description : 'community channel',
      accent: safeAccent(c.accent),
    })),
  ];
  const seen = new Set<string>();
  return all.filter((entry) => {
    if (seen.has(entry.key)) return false;
    seen.add(entry.key);
    return true;
  });
}

/** Entries whose name or label holds the query, lower-cased and not trimmed; an empty query keeps all. */
export function filterEntries(entries: readonly ChannelEntry[], query: string): ChannelEntry[] {
  const needle = query.toLowerCase();
  if (needle === '') return entries.slice();
  return entries.filter((entry) => entry.name.toLowerCase().includes(needle) || entry.label.toLowerCase().includes(needle));
}

/** The page shown for a stored page index: the index lowered to the last page, never below the first. */
export function pageOf<T>(items: readonly T[], pageIndex: number): { items: T[]; page: number; pages: number } {
  const pages = Math.ceil(items.length / PAGE_SIZE);
  const page = Math.max(0, Math.min(pageIndex, pages - 1));
  return { items: items.slice(page * PAGE_SIZE, (page + 1) * PAGE_SIZE), page, pages };
}

/** The like state a row shows: its stats entry, else a community channel's own, else none. */
export function likeStateOf(key: string, stats: Readonly<Record<string, ChannelStats>>, community: readonly CommunityChannel[]): ChannelStats {
  const entry = stats[key];
  if (entry) return { totalLikes: entry.totalLikes, hasLiked: entry.hasLiked };
  const channel = community.find((c) => c.id === key);
  if (channel) return { totalLikes: channel.totalLikes, hasLiked: channel.hasLiked };
  return { totalLikes: 0, hasLiked: false };
}

/** The state shown at once on a like click: one fewer (never below 0) and not liked, or one more and liked. */
export function flipLike(previous: ChannelStats): ChannelStats {
  return previous.hasLiked
    ? { totalLikes: Math.max(0, previous.totalLikes - 1), hasLiked: false }
    : { totalLikes: previous.totalLikes + 1, hasLiked: true };
}

/** A like state from a service answer; counts that are not numbers read as 0. */
export function readStats(value: unknown): ChannelStats {
  const { totalLikes, hasLiked } = (typeof value === 'object' && value !== null ? value : {}) as Record<string, unknown>;
  return {
    totalLikes: readNumber(totalLikes),
    hasLiked: hasLiked === true,
  };
}

/** The community list of a service answer: entries without a text id are left out, other members read safely. */
export function readCommunityChannels(value: unknown): CommunityChannel[] {
  return recordsOf(value).flatMap((record) => {
    if (typeof record.id !== 'string' || record.id === '') return [];
    const channel = {
      ...record,
      id: record.id,
      name: readText(record.name),
      description: readText(record.description),
      accent: safeAccent(record.accent),
      ...readStats(record),
    } as CommunityChannel;
    return [channel];
  });
}
