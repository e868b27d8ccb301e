// The props record both players hand the library sidebar.
import type { BuiltinChannel } from '@/player/channels';
import type { Track } from '@/player/track';

export interface LibrarySidebarProps {
  /** The drawer is open: the panel slides in, with a backdrop on narrow screens. */
  isOpen: boolean;
  onClose: () => void;
  channels: BuiltinChannel[];
  /** Slug or id of the channel the feed plays, or "playlist" for a track list. */
  selectedChannelSlug: string;
  onSelectChannel: (slug: string) => void;
  /** The id and name are passed only for a cloud playlist or a community channel. */
  onPlayTracks: (tracks: Track[], startIndex?: number, playlistId?: string, playlistName?: string) => void;
  onLoadChannelTracks: (slug: string) => Promise<Track[]>;
  isDark: boolean;
  isVietnamese: boolean;
  /** The panel exists while the drawer is closed (default false). */
  desktopPinned?: boolean;
  /** On wide screens, slide the panel out while the drawer is closed (default false). */
  desktopCollapsed?: boolean;
  currentTrackId?: string;
  /** The player's shuffle flag (default true). */
  isShuffle?: boolean;
  onToggleShuffle: () => void;
  /** When absent, the Shorts button toggles the sidebar's own Shorts list. */
  onOpenShorts?: () => void;
  isShortsActive?: boolean;
  /** When absent, the TikTok Music button toggles the sidebar's own list. */
  onOpenTikTok?: () => void;
  isTikTokActive?: boolean;
  /** Left edge on wide screens; 52 when absent. */
  leftOffset?: number;
  /** Top edge; 0 puts the panel at the top of the window. */
  topOffset?: number;
}

/** A card beside the panel describing the hovered channel or playlist row. */
export interface HoverCardData {
  name: string;
  subtitle?: string;
  description?: string;
  accent?: string;
  trackCount?: number;
  /** Vertical centre of the hovered row in window coordinates. */
  y: number;
}
