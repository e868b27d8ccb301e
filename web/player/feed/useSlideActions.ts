// What the slides' buttons do, as a hook: the local like set, the cloud
// playlists behind the save sheet (loading, saving, the first playlist taking
// over the feed once per sign-in) and sharing the active track.
'use client';

import { useCallback, useEffect, useRef, useState, type MutableRefObject } from 'react';
import { LIKED_KEY, readLikedIds, savePlayContext, storeLikedIds } from '../playContext';
import { readIdList } from '../storage';
import { PLAYLIST_SLUG, type Slide, type Track } from '../track';
import { addTrackToPlaylist, listPlaylists, PLAYLISTS_UPDATED_EVENT, type Playlist } from '@/services/community';
import { errorText, savedIdsOf, trackForPlaylist, withEmbedIds } from './cloudPlaylists';
import { shareTitle, toggledIds } from './queue';
import { useReloadOnFocus } from './useReloadOnFocus';

export interface SlideActionsOptions {
  slidesRef: MutableRefObject<Slide[]>;
  activeRef: MutableRefObject<number>;
  selectedRef: MutableRefObject<string>;
  mounted: MutableRefObject<boolean>;
  /** The signed-in user's id, null when nobody is signed in. */
  userId: string | null;
  /** A track list becomes the feed (the first cloud playlist after a sign-in). */
  showList: (queue: Track[], name: string) => void;
  /** Embed ids derived from each playlist track's URL where missing (default true). */
  deriveEmbedIds?: boolean;
  /** Shown for a failed save without a message (default "Failed to save track"). */
  saveFailedText?: string;
}

export function useSlideActions({
  slidesRef,
  activeRef,
  selectedRef,
  mounted,
  userId,
  showList,
  deriveEmbedIds = true,
  saveFailedText = 'Failed to save track',
}: SlideActionsOptions) {
  const [playlists, setPlaylists] = useState<Playlist[]>([]);
  const [savedTrackIds, setSavedTrackIds] = useState<Set<string>>(() => new Set());
  const [playlistsLoading, setPlaylistsLoading] = useState(false);
  /** A refused save, shown in the sheet; opening the sheet clears it. */
  const [playlistError, setPlaylistError] = useState('');
  /** A failed load of the list: the sheet shows it with Retry until a load succeeds. */
  const [playlistLoadError, setPlaylistLoadError] = useState('');
  const [likedTrackIds, setLikedTrackIds] = useState(readLikedIds);
  const [saveSheetTrackId, setSaveSheetTrackId] = useState<string | null>(null);
  const saveSheetRef = useRef(saveSheetTrackId);
  saveSheetRef.current = saveSheetTrackId;
  const switchedThisSignIn = useRef(false);

  // Each user change starts a new generation: a load that answers after the
  // user it was made for has signed out is dropped.
  const generation = useRef(0);

  const refreshPlaylists = useCallback(async () => {
    const asked = generation.current;
    const current = () => mounted.current && generation.current === asked;
    setPlaylistsLoading(true);
    setPlaylistLoadError('');
    try {
      const loaded = await listPlaylists();
      const list = deriveEmbedIds ? withEmbedIds(loaded) : loaded;
      if (!current()) return;
      setPlaylists(list);
      setSavedTrackIds(savedIdsOf(list));
    } catch (error) {
      if (!current()) return;
      setPlaylistLoadError(errorText(error, 'Failed to load playlists'));
      setPlaylists([]);
      setSavedTrackIds(new Set());
    } finally {
      if (current()) setPlaylistsLoading(false);
    }
  }, [mounted, deriveEmbedIds]);

  useEffect(() => {
    const onUpdated = () => void refreshPlaylists();
    window.addEventListener(PLAYLISTS_UPDATED_EVENT, onUpdated);
    return () => window.removeEventListener(PLAYLISTS_UPDATED_EVENT, onUpdated);
  }, [refreshPlaylists]);

  // A signed-in user (a remembered one included) brings their playlists.
  // Signing out empties everything of the last user's (the list, the saved
  // marks, the texts, an open sheet) and re-arms the switch to the first one.
  useEffect(() => {
    generation.current += 1;
    if (userId !== null) {
      void refreshPlaylists();
      return;
    }
    switchedThisSignIn.current = false;
    setPlaylists([]);
    setSavedTrackIds(new Set());
    setPlaylistsLoading(false);
    setPlaylistError('');
    setPlaylistLoadError('');
    setSaveSheetTrackId(null);
  }, [userId, refreshPlaylists]);

  useReloadOnFocus(playlistLoadError !== '' && userId !== null, refreshPlaylists);

  // The first cloud playlist takes over the feed once per sign-in.
  useEffect(() => {
    if (switchedThisSignIn.current || playlists.length === 0) return;
    switchedThisSignIn.current = true;
    if (selectedRef.current === PLAYLIST_SLUG) return;
    const first = playlists[0];
    if (!first || first.tracks.length === 0) return;
    savePlayContext({ type: 'playlist', id: first.id, name: first.name, tracks: first.tracks });
    showList(first.tracks, first.name);
  }, [playlists, selectedRef, showList]);

  const toggleLike = useCallback((trackId: string) => {
    const next = toggledIds(readIdList(LIKED_KEY), trackId);
    if (storeLikedIds(next)) setLikedTrackIds(new Set(next));
  }, []);

  const openSaveSheet = useCallback((trackId: string) => {
    setPlaylistError('');
    setSaveSheetTrackId((open) => (open === trackId ? null : trackId));
  }, []);

  const closeSaveSheet = useCallback(() => setSaveSheetTrackId(null), []);

  const saveTrackToPlaylist = useCallback(
    async (playlistId: string) => {
      const slide = slidesRef.current.find((candidate) => candidate.id === saveSheetRef.current);
      if (!slide) return;
      setPlaylistError('');
      try {
        await addTrackToPlaylist(playlistId, trackForPlaylist(slide));
        await refreshPlaylists();
        if (mounted.current) setSaveSheetTrackId(null);
      } catch (error) {
        if (mounted.current) setPlaylistError(errorText(error, saveFailedText));
      }
    },
    [mounted, refreshPlaylists, slidesRef, saveFailedText],
  );

  const shareTrack = useCallback(() => {
    const track = slidesRef.current[activeRef.current];
    if (!track) return;
    const url = window.location.href;
    try {
      if (typeof navigator.share === 'function') {
        navigator.share({ title: shareTitle(track), url }).catch(() => undefined);
      } else {
        navigator.clipboard?.writeText(url).catch(() => undefined);
      }
    } catch {
      // Sharing is best effort; nothing is shown.
    }
  }, [activeRef, slidesRef]);

  // One pair of handlers per track id, so the memoised slides keep their props.
  const actionCache = useRef(new Map<string, { like: () => void; save: () => void }>());
  const slideActions = useCallback(
    (trackId: string) => {
      let actions = actionCache.current.get(trackId);
      if (!actions) {
        actions = { like: () => toggleLike(trackId), save: () => openSaveSheet(trackId) };
        actionCache.current.set(trackId, actions);
      }
      return actions;
    },
    [toggleLike, openSaveSheet],
  );

  return {
    playlists,
    savedTrackIds,
    playlistsLoading,
    playlistError,
    playlistLoadError,
    likedTrackIds,
    saveSheetTrackId,
    refreshPlaylists,
    toggleLike,
    openSaveSheet,
    closeSaveSheet,
    saveTrackToPlaylist,
    shareTrack,
    slideActions,
  };
}
