'use client';
// The sidebar's upload of local files: its state, kept in a ref as well so
// that a second Save in the same moment sees the first, and the flow's
// handlers bound to the real services.
import { useCallback, useMemo, useRef, useState, type RefObject } from 'react';
import { probeBlobDuration, putCachedBlob, putMemoryBlob } from '@/player/audio-cache';
import { addTrackToPlaylist, createPlaylist, type Playlist } from '@/services/community';
import { localMediaUrl } from '@/shell/asset-url';
import { isDesktopShell } from '@/shell/ipc';
import { IDLE_UPLOAD, type UploadState } from './UploadPanel';
import { cancelUpload, chooseTarget, filesChosen, pickFiles, saveUpload, type UploadHost, type UploadServices } from './upload';

const services: UploadServices = {
  isDesktop: isDesktopShell,
  openDialog: async (options) => (await import('@/shell/dialog')).open(options),
  copyFiles: async (playlistId, filePaths) => (await import('@/shell/local-files')).copyFilesToPlaylistDir(playlistId, filePaths),
  mediaUrl: localMediaUrl,
  createPlaylist,
  addTrack: addTrackToPlaylist,
  probeDuration: probeBlobDuration,
  putCachedBlob,
  putMemoryBlob,
  today: () => new Date().toLocaleDateString(),
};

export interface UploadSidebarSide {
  setError: (text: string) => void;
  showPlaylistsTab: () => void;
  playlistCreated: (playlist: Playlist) => void;
  loadPlaylists: () => Promise<void>;
  expand: (playlistId: string) => void;
}

export function useUpload(side: UploadSidebarSide, fileInput: RefObject<HTMLInputElement | null>) {
  const [upload, setUpload] = useState<UploadState>(IDLE_UPLOAD);
  const current = useRef(upload);
  const sideRef = useRef(side);
  sideRef.current = side;

  const host = useMemo<UploadHost>(
    () => ({
      state: () => current.current,
      update: (change) => {
        current.current = change(current.current);
        setUpload(current.current);
      },
      setError: (text) => sideRef.current.setError(text),
      showPlaylistsTab: () => sideRef.current.showPlaylistsTab(),
      clickFileInput: () => fileInput.current?.click(),
      playlistCreated: (playlist) => sideRef.current.playlistCreated(playlist),
      loadPlaylists: () => sideRef.current.loadPlaylists(),
      expand: (playlistId) => sideRef.current.expand(playlistId),
    }),
    [fileInput],
  );

  return {
    upload,
    setTarget: useCallback((targetId: string) => chooseTarget(host, targetId), [host]),
    setName: useCallback((newName: string) => host.update((state) => ({ ...state, newName })), [host]),
    pick: useCallback(() => {
      pickFiles(host, services).catch((failure: unknown) => console.warn('[Upload] file dialog failed:', failure));
    }, [host]),
    chosen: useCallback((input: HTMLInputElement) => filesChosen(host, input), [host]),
    save: useCallback(() => void saveUpload(host, services), [host]),
    cancel: useCallback(() => cancelUpload(host), [host]),
  };
}
