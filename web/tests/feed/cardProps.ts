// A track card's props for the card's tests: the active card of a catalog
// track, playing, with handlers that do nothing.
import { builtinChannels } from '@/player/channels';
import type { TrackCardProps } from '@/player/feed/TrackCard';
import type { Slide } from '@/player/track';

export const cardTrack: Slide = {
  id: '1047',
  title: 'Song',
  artist: 'Band',
  audioUrl: 'https://x/1047.mp3',
  durationSec: 84,
  source: 'jamendo',
  channelSlug: 'background-music',
};

export function cardProps(overrides: Partial<TrackCardProps> = {}): TrackCardProps {
  return {
    track: cardTrack,
    channelMeta: builtinChannels[0],
    isActive: true,
    isLiked: false,
    isSaved: false,
    isPlaying: true,
    onTogglePlay: () => {},
    volume: 1,
    onVolumeChange: () => {},
    currentTime: 0,
    duration: 84,
    downloadProgress: undefined,
    onLike: () => {},
    onSave: () => {},
    onMenuOpen: () => {},
    onSeek: () => {},
    nearbyTracks: [],
    coverThemeIdx: undefined,
    audioEl: null,
    onYouTubeEnded: undefined,
    ...overrides,
  };
}
