// Benchmark page: the Channel tab with `?channels=N` community channels
// (1,000 by default) and a built-in channel of `?tracks=N` tracks (500),
// drawn by the same components and state as in the sidebar. The tab mounts
// on the "open" button's click. The benchmark clicks and types; nothing
// here is timed.
import { createRoot } from 'react-dom/client';
import { useCallback, useEffect, useState } from 'react';
import { AllChannelsDialog } from '@/library/channels/ChannelDialogs';
import { ChannelTab } from '@/library/channels/ChannelTab';
import { allChannelEntries } from '@/library/channels/rules';
import { useChannels } from '@/library/channels/useChannels';
import { useCommunityActions } from '@/library/channels/useCommunityActions';
import type { Track } from '@/player/track';
import type { CommunityChannel, Playlist } from '@/services/community';

const params = new URLSearchParams(location.search);
const channelCount = Number(params.get('channels') ?? 1000);
const trackCount = Number(params.get('tracks') ?? 500);
const words = ['chill', 'night', 'rain', 'drive', 'study', 'party'];

const community: CommunityChannel[] = Array.from({ length: channelCount }, (_, i) => ({
  id: `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`,
  name: `Channel ${i} ${words[i % words.length]}`,
  description: i % 3 === 0 ? '' : `Mixed by user ${i % 57}`,
  accent: '#2563eb',
  totalLikes: i % 40,
  hasLiked: i % 7 === 0,
}));
const tracks: Track[] = Array.from({ length: trackCount }, (_, i) => ({
  id: `t${i}`,
  title: `Track ${i}`,
  artist: `Artist ${i % 97}`,
  audioUrl: `https://media.invalid/${i}.mp3`,
  durationSec: 60 + (i % 240),
  source: 'jamendo',
}));
const builtin = [{ slug: 'background-music', name: 'Background Music', label: 'm/background-music', accent: '#4f46e5' }];
const ignore = () => {};

function Bench() {
  const state = useChannels(false, undefined);
  const [playlists, setPlaylists] = useState<Playlist[]>([]);
  const actions = useCommunityActions(state, { playlists, setPlaylists, setError: ignore }, null);
  const [shown, setShown] = useState(false);
  const { setCommunity } = state;
  useEffect(() => setCommunity(community), [setCommunity]);
  const loadTracks = useCallback(async () => tracks, []);
  return (
    <>
      <button type="button" onClick={() => setShown(true)} data-open-tab="">
        open
      </button>
      <div style={{ position: 'fixed', left: 0, top: 24, bottom: 0, width: 320, background: '#0b1020' }}>
        {shown ? (
          <ChannelTab
            state={state}
            actions={actions}
            channels={builtin}
            selectedChannelSlug="playlist"
            onSelectChannel={ignore}
            onPlayTracks={ignore}
            onLoadChannelTracks={loadTracks}
            isDark
            isVietnamese={false}
            signedIn={false}
            onHover={ignore}
            onLeave={ignore}
          />
        ) : null}
      </div>
      {state.all.open ? (
        <AllChannelsDialog
          entries={allChannelEntries(builtin, state.userChannels, state.community)}
          query={state.all.query}
          page={state.all.page}
          selectedChannelSlug="playlist"
          isVietnamese={false}
          onQuery={state.all.setQuery}
          onPage={state.all.setPage}
          onPick={ignore}
          onClose={state.all.close}
        />
      ) : null}
    </>
  );
}

createRoot(document.getElementById('root') as HTMLElement).render(<Bench />);
