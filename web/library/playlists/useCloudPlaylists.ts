'use client';
// The user's cloud playlists as the sidebar holds them: loaded while the
// panel is shown for a signed-in user, and again on every change event.
import { useCallback, useEffect, useRef, useState, type Dispatch, type SetStateAction } from 'react';
import { listPlaylists, PLAYLISTS_UPDATED_EVENT, type Playlist } from '@/services/community';
import { errorText, readPlaylists } from './rules';

export interface CloudPlaylists {
  playlists: Playlist[];
  setPlaylists: Dispatch<SetStateAction<Playlist[]>>;
  loading: boolean;
  error: string;
  setError: (text: string) => void;
  loadPlaylists: () => Promise<void>;
}

/** `user` is the signed-in user or null; a new user object counts as a change. */
export function useCloudPlaylists(isOpen: boolean, desktopPinned: boolean, user: object | null): CloudPlaylists {
  const [playlists, setPlaylists] = useState<Playlist[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const loadPlaylists = useCallback(async () => {
    setLoading(true);
    setError('');
    try {
      const list = readPlaylists(await listPlaylists());
      if (alive.current) setPlaylists(list);
    } catch (failure) {
      if (alive.current) {
        setError(errorText(failure, 'Failed to load playlists'));
        setPlaylists([]);
      }
    } finally {
      if (alive.current) setLoading(false);
    }
  }, []);

  // Shown for a signed-in user: load, and again whenever the drawer flag, the
  // pinned flag or the user changes with that still so. Signing out leaves
  // the list as it is.
  useEffect(() => {
    if ((isOpen || desktopPinned) && user !== null) void loadPlaylists();
  }, [isOpen, desktopPinned, user, loadPlaylists]);

  useEffect(() => {
    const onUpdated = () => void loadPlaylists();
    window.addEventListener(PLAYLISTS_UPDATED_EVENT, onUpdated);
    return () => window.removeEventListener(PLAYLISTS_UPDATED_EVENT, onUpdated);
  }, [loadPlaylists]);

  return { playlists, setPlaylists, loading, error, setError, loadPlaylists };
}
