'use client';

// The library panel's props as both screens give them: the built-in
// channels, a pinned panel, the theme and the language alike, the rest from
// the screen.
import { useMemo } from 'react';
import { useLanguage } from '@/app/providers/LanguageProvider';
import { useTheme } from '@/app/providers/ThemeProvider';
import type { LibrarySidebarProps } from '@/library/LibrarySidebar';
import { LIBRARY_CHANNELS } from './useScreenBasics';

/** What a screen decides of its library panel; the drawer closes through `setOpen(false)`. */
export type LibraryPanel = Omit<LibrarySidebarProps, 'channels' | 'desktopPinned' | 'onClose' | 'isDark' | 'isVietnamese'> & {
  setOpen: (open: boolean) => void;
};

// Every field of a panel, so that the props change exactly when one of them does.
const PANEL_FIELDS = Object.keys({
  isOpen: true,
  setOpen: true,
  selectedChannelSlug: true,
  onSelectChannel: true,
  onPlayTracks: true,
  onLoadChannelTracks: true,
  desktopCollapsed: true,
  currentTrackId: true,
  isShuffle: true,
  onToggleShuffle: true,
  onOpenShorts: true,
  isShortsActive: true,
  onOpenTikTok: true,
  isTikTokActive: true,
  leftOffset: true,
  topOffset: true,
} satisfies Record<keyof LibraryPanel, true>) as (keyof LibraryPanel)[];

/** The library panel's props, the same object while the panel's fields stay the same. */
export function useLibrarySidebarProps(panel: LibraryPanel): LibrarySidebarProps {
  const { isDark } = useTheme();
  const { isVietnamese } = useLanguage();
  return useMemo(() => {
    const { setOpen, ...rest } = panel;
    return { ...rest, onClose: () => setOpen(false), channels: LIBRARY_CHANNELS, desktopPinned: true, isDark, isVietnamese };
  }, [isDark, isVietnamese, ...PANEL_FIELDS.map((field) => panel[field])]);
}
