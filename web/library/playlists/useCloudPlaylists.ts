'use client';
// The user's cloud playlists as the sidebar holds them: loaded while the
// panel is shown for a signed-in user, and again on every change event. A
// failed load is kept apart from an empty list: it offers Retry and loads
// again when the window gets the focus back. The sidebar keeps one instance
// per user (a sign-out starts a new, empty one).
import { useCallback, useEffect, useRef, useState, type Dispatch, type SetStateAction } from 'react';
import { useReloadOnFocus } from '@/player/feed/useReloadOnFocus';
import { listPlaylists, PLAYLISTS_UPDATED_EVENT, type Playlist } from '@/services/community';
import { errorText, readPlaylists } from './rules';

export interface CloudPlaylists {
  playlists: Playlist[];
  setPlaylists: Dispatch<SetStateAction<Playlist[]>>;
  loading: boolean;
  /** The tab's one error text: a failed load or a failed operation. */
  error: string;
  /** An operation's failure (or '' to clear the box); the box then offers no Retry. */
  setError: (text: string) => void;
  /** The error text is a failed load of the list. */
  loadFailed: boolean;
  loadPlaylists: () => Promise<void>;
}

/** `user` is the signed-in user or null. */
export function useCloudPlaylists(isOpen: boolean, desktopPinned: boolean, user: object | null): CloudPlaylists {
  const [playlists, setPlaylists] = useState<Playlist[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setErrorText] = useState('');
  const [loadFailed, setLoadFailed] = useState(false);
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const setError = useCallback((text: string) => {
    setErrorText(text);
    setLoadFailed(false);
  }, []);

  const loadPlaylists = useCallback(async () => {
    setLoading(true);
    setError('');
    try {
      const list = readPlaylists(await listPlaylists());
      if (alive.current) setPlaylists(list);
    } catch (failure) {
      if (alive.current) {
        setErrorText(errorText(failure, 'Failed to load playlists'));
        setLoadFailed(true);
        setPlaylists([]);
      }
    } finally {
      if (alive.current) setLoading(false);
    }
  }, [setError]);

  // Shown for a signed-in user: load, and again whenever the drawer flag or
  // the pinned flag changes with that still so.
  useEffect(() => {
    if ((isOpen || desktopPinned) && user !== null) void loadPlaylists();
  }, [isOpen, desktopPinned, user, loadPlaylists]);

  useEffect(() => {
    const onUpdated = () => void loadPlaylists();
    window.addEventListener(PLAYLISTS_UPDATED_EVENT, onUpdated);
    return () => window.removeEventListener(PLAYLISTS_UPDATED_EVENT, onUpdated);
  }, [loadPlaylists]);

  useReloadOnFocus(loadFailed && user !== null, loadPlaylists);

  return { playlists, setPlaylists, loading, error, setError, loadFailed, loadPlaylists };
}
