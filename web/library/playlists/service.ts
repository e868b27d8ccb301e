// The community-service operations the Playlist tab calls.
// TODO(service client): re-export the community-service client once it lands;
// until then every call fails as that client does for a signed-out user.
import { NOT_AUTHENTICATED, type Playlist } from '@/player/feed/cloudPlaylists';

export { addTrackToPlaylist, listPlaylists, PLAYLISTS_UPDATED_EVENT, type Playlist } from '@/player/feed/cloudPlaylists';

const signedOut = async (): Promise<never> => {
  throw new Error(NOT_AUTHENTICATED);
};

export const createPlaylist: (name: string) => Promise<Playlist> = signedOut;
export const deletePlaylist: (playlistId: string) => Promise<void> = signedOut;
export const removeTrackFromPlaylist: (playlistId: string, trackId: string) => Promise<void> = signedOut;
export const renameTrack: (playlistId: string, trackId: string, title: string) => Promise<void> = signedOut;
