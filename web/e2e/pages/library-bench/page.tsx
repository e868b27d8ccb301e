// Benchmark page: the Playlist tab with one playlist of `?tracks=N` tracks
// (2,000 by default), drawn by the same components and state as in the
// sidebar. The benchmark clicks and types; nothing here is timed.
import { createRoot } from 'react-dom/client';
import { useState } from 'react';
import { IDLE_UPLOAD } from '@/library/playlists/UploadPanel';
import { PlaylistTab } from '@/library/playlists/PlaylistTab';
import type { Playlist } from '@/services/community';
import { usePlaylistManager } from '@/library/playlists/usePlaylistManager';

const count = Number(new URLSearchParams(location.search).get('tracks') ?? 2000);
const big: Playlist = {
  id: 'big',
  name: 'Two thousand',
  tracks: Array.from({ length: count }, (_, i) => ({
    id: `t${i}`,
    title: `Track ${i} ${['rain', 'sun', 'wind', 'snow'][i % 4]}`,
    artist: `Artist ${i % 97}`,
    audioUrl: `yt:video${i}`,
    durationSec: 60 + (i % 240),
    source: 'youtube',
  })),
};

const ignore = () => {};

function Bench() {
  const [playlists, setPlaylists] = useState<Playlist[]>([big]);
  const [error, setError] = useState('');
  const manager = usePlaylistManager({ playlists, setPlaylists, setError });
  return (
    <div style={{ position: 'fixed', left: 0, top: 0, bottom: 0, width: 320, background: '#0b1020' }}>
      <PlaylistTab
        manager={manager}
        playlists={playlists}
        loading={false}
        error={error}
        signedIn
        accent="#4f46e5"
        isShuffle
        isVietnamese={false}
        upload={IDLE_UPLOAD}
        onUploadTarget={ignore}
        onUploadName={ignore}
        onUploadCancel={ignore}
        onUploadSave={ignore}
        onSignIn={ignore}
        onToggleShuffle={ignore}
        onPlay={ignore}
        onHover={ignore}
        onLeave={ignore}
      />
    </div>
  );
}

createRoot(document.getElementById('root') as HTMLElement).render(<Bench />);
