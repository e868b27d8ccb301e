// The players' built-in channel list and the display metadata of a slide's
// channel (chip and up-next list).
import { PLAYLIST_SLUG } from './track';

export interface BuiltinChannel {
  slug: string;
  name: string;
  label: string;
  accent: string;
}

export const builtinChannels: readonly BuiltinChannel[] = [
  { slug: 'background-music', name: 'Background Music', label: 'm/background-music', accent: '#4f46e5' },
];

/** Metadata of slides made from a track list. */
export const playlistMeta: BuiltinChannel = {
  slug: PLAYLIST_SLUG,
  name: 'My Playlist',
  label: 'pl/playlist',
  accent: '#4338ca',
};

/**
 * The built-in channel of the slide; else, for a list slide while the name
 * of the playing list is known, the playlist meta under that name; else the
 * playlist meta itself (community channels included).
 */
export function channelMetaFor(channelSlug: string, playlistName = ''): BuiltinChannel {
  const builtin = builtinChannels.find((channel) => channel.slug === channelSlug);
  if (builtin) return builtin;
  if (channelSlug === PLAYLIST_SLUG && playlistName !== '') {
    return { ...playlistMeta, name: playlistName, label: playlistName };
  }
  return playlistMeta;
}
