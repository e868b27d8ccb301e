// Test page of the library sidebar as the touch-device player mounts it:
// no offsets, no collapse flag and none of the Shorts and TikTok props, so
// the sidebar shows its own two lists. Every call to the player is recorded
// in `window.__calls`.
import { createRoot } from 'react-dom/client';
import { useState } from 'react';
import { AppProviders } from '@/app/providers/AppProviders';
import { useLanguage } from '@/app/providers/LanguageProvider';
import LibrarySidebar from '@/library/LibrarySidebar';
import type { Track } from '@/player/track';

declare global {
  interface Window {
    __calls: { name: string; args: unknown[] }[];
  }
}
window.__calls = [];
const record = (name: string, ...args: unknown[]) => window.__calls.push({ name, args });

function TouchPlayer() {
  const [isOpen, setIsOpen] = useState(true);
  const [isShuffle, setIsShuffle] = useState(true);
  const { isVietnamese } = useLanguage();
  return (
    <LibrarySidebar
      isOpen={isOpen}
      onClose={() => {
        record('onClose');
        setIsOpen(false);
      }}
      channels={[]}
      selectedChannelSlug="background-music"
      onSelectChannel={(slug) => record('onSelectChannel', slug)}
      onPlayTracks={(tracks: Track[], startIndex?: number, id?: string, name?: string) => record('onPlayTracks', tracks, startIndex, id, name)}
      onLoadChannelTracks={async () => []}
      isDark
      isVietnamese={isVietnamese}
      desktopPinned
      currentTrackId={undefined}
      isShuffle={isShuffle}
      onToggleShuffle={() => setIsShuffle((on) => !on)}
    />
  );
}

createRoot(document.getElementById('root') as HTMLElement).render(
  <AppProviders>
    <TouchPlayer />
  </AppProviders>,
);
