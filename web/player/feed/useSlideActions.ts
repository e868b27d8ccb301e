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
  /** A failed playlist load shows its message in the sheet (default true). */
  showLoadError?: boolean;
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
  showLoadError = true,
  saveFailedText = 'Failed to save track',
}: SlideActionsOptions) {
  const [playlists, setPlaylists] = useState<Playlist[]>([]);
  const [savedTrackIds, setSavedTrackIds] = useState<Set<string>>(() => new Set());
  const [playlistsLoading, setPlaylistsLoading] = useState(false);
  const [playlistError, setPlaylistError] = useState('');
  const [likedTrackIds, setLikedTrackIds] = useState(readLikedIds);
  const [saveSheetTrackId, setSaveSheetTrackId] = useState<string | null>(null);
  const saveSheetRef = useRef(saveSheetTrackId);
  saveSheetRef.current = saveSheetTrackId;
  const switchedThisSignIn = useRef(false);

  const refreshPlaylists = useCallback(async () => {
    setPlaylistsLoading(true);
    setPlaylistError('');
    try {
      const loaded = await listPlaylists();
      const list = deriveEmbedIds ? withEmbedIds(loaded) : loaded;
      if (!mounted.current) return;
      setPlaylists(list);
      setSavedTrackIds(savedIdsOf(list));
    } catch (error) {
      if (!mounted.current) return;
      if (showLoadError) setPlaylistError(errorText(error, 'Failed to load playlists'));
      setPlaylists([]);
      setSavedTrackIds(new Set());
    } finally {
      if (mounted.current) setPlaylistsLoading(false);
    }
  }, [mounted, deriveEmbedIds, showLoadError]);

  useEffect(() => {
    const onUpdated = () => void refreshPlaylists();
    window.addEventListener(PLAYLISTS_UPDATED_EVENT, onUpdated);
    return () => window.removeEventListener(PLAYLISTS_UPDATED_EVENT, onUpdated);
  }, [refreshPlaylists]);

  // A signed-in user (a remembered one included) brings their playlists;
  // signing out only re-arms the switch to the first one.
  useEffect(() => {
    if (userId !== null) void refreshPlaylists();
    else switchedThisSignIn.current = false;
  }, [userId, refreshPlaylists]);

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
