'use client';
// State and handlers of the Playlist tab and its dialogs. Each operation
// changes the sidebar's copy of the list on success; the reload that the
// operation's change event starts then replaces it with the service's list.
import { useCallback, useRef, useState } from 'react';
import type { Track } from '@/player/track';
import { createPlaylist, deletePlaylist, removeTrackFromPlaylist, renameTrack, addTrackToPlaylist, type Playlist } from '@/services/community';
import { errorText, withTrackAdded } from './rules';
import type { CloudPlaylists } from './useCloudPlaylists';

export interface ContextMenuState {
  trackId: string;
  playlistId: string;
  trackTitle: string;
  x: number;
  y: number;
}

export interface RenameState {
  playlistId: string;
  trackId: string;
  value: string;
}

export interface PlaylistManagerOptions {
  /** Runs before a delete is sent (the channel of a published playlist comes down); a failure stops the delete. */
  beforeDelete?: (playlistId: string) => Promise<void>;
}

export function usePlaylistManager(cloud: Pick<CloudPlaylists, 'playlists' | 'setPlaylists' | 'setError'>, options: PlaylistManagerOptions = {}) {
  const { setPlaylists, setError } = cloud;
  const beforeDelete = useRef(options.beforeDelete);
  beforeDelete.current = options.beforeDelete;
  const playlistsRef = useRef(cloud.playlists);
  playlistsRef.current = cloud.playlists;

  const [createShown, setCreateShown] = useState(false);
  const [createName, setCreateName] = useState('');
  const [expandedId, setExpandedId] = useState<string | null>(null);
  const [queries, setQueries] = useState<Record<string, string>>({});
  const [menu, setMenu] = useState<ContextMenuState | null>(null);
  const [rename, setRename] = useState<RenameState | null>(null);
  const renameRef = useRef(rename);
  renameRef.current = rename;
  const [deleteId, setDeleteId] = useState<string | null>(null);
  const [pendingTrack, setPendingTrack] = useState<Track | null>(null);
  const pendingRef = useRef(pendingTrack);
  pendingRef.current = pendingTrack;
  const [dialogOpen, setDialogOpen] = useState(false);
  /** A refused add, shown inside the Add-to-Playlist dialog. */
  const [addError, setAddError] = useState('');
  const rememberedVideo = useRef<string | null>(null);
  const [savedVideos, setSavedVideos] = useState<ReadonlySet<string>>(() => new Set());

  /** A playlist just made: first in the list, expanded. */
  const showCreated = useCallback(
    (created: Playlist) => {
      setPlaylists((list) => [created, ...list.filter((playlist) => playlist.id !== created.id)]);
      setExpandedId(created.id);
    },
    [setPlaylists],
  );

  const expand = useCallback((id: string) => setExpandedId(id), []);

  const submitCreatePlaylist = useCallback(async () => {
    const name = createName.trim();
    if (name === '') return;
    setError('');
    try {
      const created = await createPlaylist(name);
      showCreated(created);
      setCreateName('');
      setCreateShown(false);
    } catch (failure) {
      setError(errorText(failure, 'Failed to create playlist'));
    }
  }, [createName, setError, showCreated]);

  const toggleExpanded = useCallback((id: string) => setExpandedId((open) => (open === id ? null : id)), []);

  const setQuery = useCallback((playlistId: string, query: string) => setQueries((all) => ({ ...all, [playlistId]: query })), []);

  const startRename = useCallback((target: ContextMenuState) => {
    setRename({ playlistId: target.playlistId, trackId: target.trackId, value: target.trackTitle });
    setMenu(null);
  }, []);

  const setRenameValue = useCallback((value: string) => setRename((running) => (running ? { ...running, value } : running)), []);
  const cancelRename = useCallback(() => setRename(null), []);

  const commitRename = useCallback(async () => {
    const running = renameRef.current;
    renameRef.current = null;
    setRename(null);
    if (!running) return;
    const title = running.value.trim();
    if (title === '') return;
    try {
      await renameTrack(running.playlistId, running.trackId, title);
      setPlaylists((list) =>
        list.map((playlist) =>
          playlist.id !== running.playlistId
            ? playlist
            : { ...playlist, tracks: playlist.tracks.map((track) => (track.id === running.trackId ? { ...track, title } : track)) },
        ),
      );
    } catch (failure) {
      setError(errorText(failure, 'Failed to rename track'));
    }
  }, [setError, setPlaylists]);

  const removeTrack = useCallback(
    async (playlistId: string, trackId: string) => {
      setError('');
      try {
        await removeTrackFromPlaylist(playlistId, trackId);
        setPlaylists((list) =>
          list.map((playlist) =>
            playlist.id === playlistId ? { ...playlist, tracks: playlist.tracks.filter((track) => track.id !== trackId) } : playlist,
          ),
        );
      } catch (failure) {
        setError(errorText(failure, 'Failed to remove track'));
      }
    },
    [setError, setPlaylists],
  );

  const deletePlaylistConfirmed = useCallback(async () => {
    const id = deleteId;
    if (id === null) return;
    setError('');
    setDeleteId(null);
    try {
      await beforeDelete.current?.(id);
      await deletePlaylist(id);
      setPlaylists((list) => list.filter((playlist) => playlist.id !== id));
      setExpandedId((open) => (open === id ? null : open));
    } catch (failure) {
      setError(errorText(failure, 'Failed to delete playlist'));
    }
  }, [deleteId, setError, setPlaylists]);

  /**
   * Opens the Add-to-Playlist dialog; a YouTube id given marks that video once
   * the add succeeds. Opened without one, no video is marked: an id left from
   * a dialog closed without adding must not mark a video never added.
   */
  const openAddDialog = useCallback((track: Track, videoId?: string) => {
    rememberedVideo.current = videoId ?? null;
    setPendingTrack(track);
    setAddError('');
    setDialogOpen(true);
  }, []);

  const closeAddDialog = useCallback(() => {
    setDialogOpen(false);
    setAddError('');
  }, []);

  /** "Add to another playlist": the track as the sidebar's copy of the playlist holds it. */
  const addFromMenu = useCallback(
    (target: ContextMenuState) => {
      setMenu(null);
      const playlist = playlistsRef.current.find((candidate) => candidate.id === target.playlistId);
      const track = playlist?.tracks.find((candidate) => candidate.id === target.trackId);
      if (track) openAddDialog(track);
    },
    [openAddDialog],
  );

  const addPendingTrackTo = useCallback(
    async (playlist: Playlist) => {
      const track = pendingRef.current;
      if (!track) return;
      setAddError('');
      try {
        await addTrackToPlaylist(playlist.id, track);
        setPlaylists((list) => list.map((candidate) => (candidate.id === playlist.id ? withTrackAdded(candidate, track) : candidate)));
        const videoId = rememberedVideo.current;
        if (videoId !== null) {
          setSavedVideos((saved) => new Set(saved).add(videoId));
          rememberedVideo.current = null;
        }
        setPendingTrack(null);
        setDialogOpen(false);
      } catch (failure) {
        // Shown where the user is looking: in the dialog, which stays open
        // with the same track for another choice.
        setAddError(errorText(failure, 'Failed to add track'));
      }
    },
    [setPlaylists],
  );

  return {
    createShown,
    setCreateShown,
    createName,
    setCreateName,
    submitCreatePlaylist,
    expandedId,
    expand,
    showCreated,
    toggleExpanded,
    queries,
    setQuery,
    menu,
    setMenu,
    rename,
    startRename,
    setRenameValue,
    cancelRename,
    commitRename,
    removeTrack,
    deleteId,
    setDeleteId,
    deletePlaylistConfirmed,
    pendingTrack,
    dialogOpen,
    addError,
    openAddDialog,
    closeAddDialog,
    addFromMenu,
    addPendingTrackTo,
    savedVideos,
  };
}

export type PlaylistManager = ReturnType<typeof usePlaylistManager>;
