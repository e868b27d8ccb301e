// Which part of the player plays a slide, decided from its media URL form and
// embed ids, in a fixed order of precedence.
import type { Track } from '../track';

export type SlideKind = 'none' | 'embed' | 'localVideo' | 'directAudio';

const EMBED_PREFIXES = ['yt:', 'tt:', 'fb:', 'fbreel:'] as const;

function startsWithAny(text: string, prefixes: readonly string[]): boolean {
  return prefixes.some((prefix) => text.startsWith(prefix));
}

export function slideKind(track: Track): SlideKind {
  const audioUrl = typeof track.audioUrl === 'string' ? track.audioUrl : '';
  if (audioUrl === '') return 'none';
  const playsFromUrl = audioUrl.startsWith('http') || audioUrl.startsWith('asset:');
  if (
    track.youtubeId ||
    ((track.tiktokId || track.facebookId) && !playsFromUrl) ||
    startsWithAny(audioUrl, EMBED_PREFIXES)
  ) {
    return 'embed';
  }
  if (track.isVideo === true && (audioUrl.startsWith('asset:') || audioUrl.startsWith('https://asset.'))) {
    return 'localVideo';
  }
  return 'directAudio';
}

/** Slides worth fetching ahead: a file URL that is neither local nor an embed. */
export function isPrefetchable(audioUrl: string | undefined): audioUrl is string {
  return (
    typeof audioUrl === 'string' &&
    audioUrl !== '' &&
    !startsWithAny(audioUrl, ['local:', 'asset:', ...EMBED_PREFIXES])
  );
}
