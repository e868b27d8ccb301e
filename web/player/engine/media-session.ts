// The platform's media controls, kept in step with the active slide.
import type { Track } from '../track';

export interface SessionMetadata {
  title: string;
  artist: string;
  album: string;
  artwork: Array<{ src: string; sizes: string; type: string }>;
}

export const SESSION_ALBUM = 'Zelmor Music';

export function sessionMetadataFor(track: Track, isVietnamese: boolean): SessionMetadata {
  return {
    title: track.title || (isVietnamese ? 'Nhạc không tên' : 'Untitled'),
    artist: track.artist || SESSION_ALBUM,
    album: SESSION_ALBUM,
    artwork: track.thumbnailUrl ? [{ src: track.thumbnailUrl, sizes: '512x512', type: 'image/jpeg' }] : [],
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
  next: () => void;
}

export function updateMediaSession(
  track: Track,
  isVietnamese: boolean,
  isPlaying: boolean,
  actions: SessionActions,
): void {
  if (!mediaSessionAvailable()) return;
  const session = navigator.mediaSession;
  clearSessionHandlers();
  try {
    if (typeof MediaMetadata !== 'undefined') session.metadata = new MediaMetadata(sessionMetadataFor(track, isVietnamese));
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
