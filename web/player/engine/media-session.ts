// The platform's media controls, kept in step with the active slide.
import type { Track } from '../track';

export interface SessionMetadata {
  title: string;
  artist: string;
  album: string;
  artwork: Array<{ src: string; sizes: string; type: string }>;
}

export const SESSION_ALBUM = 'Zelmor Music';

/** How a player fills the metadata where the track has nothing to say. */
export interface SessionStyle {
  /** Title of a track without one; by default "Nhạc không tên" / "Untitled". */
  untitled?: string;
  /** Artist of a track without one; by default the album name. */
  unknownArtist?: string;
  /** One artwork entry per size, all pointing at the thumbnail; by default "512x512". */
  artworkSizes?: readonly string[];
}

export function sessionMetadataFor(track: Track, isVietnamese: boolean, style: SessionStyle = {}): SessionMetadata {
  const sizes = style.artworkSizes ?? ['512x512'];
  const cover = track.thumbnailUrl;
  return {
    title: track.title || (style.untitled ?? (isVietnamese ? 'Nhạc không tên' : 'Untitled')),
    artist: track.artist || (style.unknownArtist ?? SESSION_ALBUM),
    album: SESSION_ALBUM,
    artwork: cover ? sizes.map((size) => ({ src: cover, sizes: size, type: 'image/jpeg' })) : [],
  };
}

const ACTIONS: MediaSessionAction[] = ['play', 'pause', 'previoustrack', 'nexttrack'];

export function mediaSessionAvailable(): boolean {
  return typeof navigator !== 'undefined' && 'mediaSession' in navigator && !!navigator.mediaSession;
}

/** Removes the four handlers; the metadata stays. */
export function clearSessionHandlers(): void {
  if (!mediaSessionAvailable()) return;
  for (const action of ACTIONS) {
    try {
      navigator.mediaSession.setActionHandler(action, null);
    } catch {
      // An action the platform does not know.
    }
  }
}

export interface SessionActions {
  play: () => void;
  pause: () => void;
  /** Absent when there is no previous slide: the platform then shows no such action. */
  previous?: () => void;
  /** Absent when there is no next slide. */
  next?: () => void;
}

export function updateMediaSession(
  track: Track,
  isVietnamese: boolean,
  isPlaying: boolean,
  actions: SessionActions,
  style: SessionStyle = {},
): void {
  if (!mediaSessionAvailable()) return;
  const session = navigator.mediaSession;
  clearSessionHandlers();
  try {
    if (typeof MediaMetadata !== 'undefined') session.metadata = new MediaMetadata(sessionMetadataFor(track, isVietnamese, style));
  } catch {
    // Metadata the platform refuses (an artwork URL it cannot parse).
  }
  const handlers: Array<[MediaSessionAction, (() => void) | undefined]> = [
    ['play', actions.play],
    ['pause', actions.pause],
    ['previoustrack', actions.previous],
    ['nexttrack', actions.next],
  ];
  for (const [action, handler] of handlers) {
    if (!handler) continue;
    try {
      session.setActionHandler(action, handler);
    } catch {
      // Unsupported action.
    }
  }
  session.playbackState = isPlaying ? 'playing' : 'paused';
}

/** Metadata and playback state only; the handlers stay as they are. */
export function setSessionMetadata(track: Track, isPlaying: boolean, style: SessionStyle): void {
  if (!mediaSessionAvailable()) return;
  try {
    if (typeof MediaMetadata !== 'undefined') navigator.mediaSession.metadata = new MediaMetadata(sessionMetadataFor(track, false, style));
  } catch {
    // Metadata the platform refuses.
  }
  navigator.mediaSession.playbackState = isPlaying ? 'playing' : 'paused';
}
