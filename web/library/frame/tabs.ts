// The four tabs, the tab the panel opens on and the accent rotation.
import { accentPalette } from '@/app/providers/accentPalette';

export type TabId = 'playlists' | 'channels' | 'search' | 'import';

export const TABS: readonly { id: TabId; en: string; vi: string }[] = [
  { id: 'playlists', en: 'Playlist', vi: 'Playlist' },
  { id: 'channels', en: 'Channel', vi: 'Kênh' },
  { id: 'search', en: 'Search', vi: 'Tìm' },
  { id: 'import', en: 'Import', vi: 'Import' },
];

/**
 * The tab chosen from the stored play context (its parsed JSON, undefined
 * when absent or unreadable): a track list opens the playlists.
 */
export function firstTab(storedContext: unknown): TabId {
  if (typeof storedContext === 'object' && storedContext !== null && (storedContext as { type?: unknown }).type === 'playlist') {
    return 'playlists';
  }
  return 'channels';
}

/** How often the background moves on while no accent is chosen. */
export const ACCENT_ROTATION_MS = 60_000;

/** The palette entry after `index`, wrapping after the last. */
export function nextAccent(index: number): number {
  return (index + 1) % accentPalette.length;
}
