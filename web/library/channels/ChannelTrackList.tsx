'use client';
// The tracks of an expanded channel row, with their play counts. Loaded
// again on each expansion.
import { AudioWaveform, CirclePlay, Loader2, Play } from 'lucide-react';
import { useEffect, useState } from 'react';
import { formatElapsed as formatDuration } from '@/player/feed/queue';
import type { Track } from '@/player/track';
import { getTrackPlays, type TrackPlays } from '@/services/community';
import { playCountText, totalPlays } from './rules';

export interface ChannelTrackListProps {
  slug: string;
  onLoadTracks: (slug: string) => Promise<Track[]>;
  onPlayTracks: (tracks: Track[], startIndex: number) => void;
  accent: string;
  isDark: boolean;
  currentTrackId?: string;
  onTotalPlays: (slug: string, total: number) => void;
}

// A long channel is drawn in steps: the first rows at once, the rest a batch
// per task, so expanding it never holds the screen still.
const FIRST_ROWS = 60;
const MORE_ROWS = 300;

export function ChannelTrackList({ slug, onLoadTracks, onPlayTracks, accent, isDark, currentTrackId, onTotalPlays }: ChannelTrackListProps) {
  const [tracks, setTracks] = useState<Track[] | undefined>(undefined);
  const [loading, setLoading] = useState(true);
  const [plays, setPlays] = useState<TrackPlays>({});
  const [limit, setLimit] = useState(FIRST_ROWS);

  useEffect(() => {
    let alive = true;
    setLoading(true);
    setTracks(undefined);
    setPlays({});
    setLimit(FIRST_ROWS);
    void (async () => {
      let loaded: Track[];
      try {
        loaded = await onLoadTracks(slug);
      } catch {
        if (alive) setLoading(false);
        return;
      }
      if (!alive) return;
      const list = Array.isArray(loaded) ? loaded : [];
      setTracks(list);
      setLoading(false);
      if (list.length === 0) return;
      const answer = await getTrackPlays(list.map((track) => track.id));
      if (!alive) return;
      setPlays(answer);
      onTotalPlays(slug, totalPlays(answer));
    })();
    return () => {
      alive = false;
    };
  }, [slug, onLoadTracks, onTotalPlays]);

  const total = tracks?.length ?? 0;
  useEffect(() => {
    if (limit >= total) return;
    const timer = setTimeout(() => setLimit((shown) => shown + MORE_ROWS), 0);
    return () => clearTimeout(timer);
  }, [limit, total]);

  if (loading) {
    return (
      <div className="flex justify-center py-3" data-channel-tracks-loading="">
        <Loader2 className="h-4 w-4 animate-spin" style={{ color: accent }} aria-hidden />
      </div>
    );
  }
  if (!tracks || tracks.length === 0) {
    return (
      <p className="px-2 py-2 text-[11px] text-white/40" data-channel-tracks-empty="">
        No tracks
      </p>
    );
  }

  return (
    <div className="space-y-1.5 py-1.5" data-channel-tracks="">
      <button
        type="button"
        className="flex items-center gap-1.5 rounded-full px-3 py-1 text-[11px] font-semibold text-white"
        style={{ background: accent }}
        onClick={() => onPlayTracks(tracks, 0)}
        data-play-all=""
      >
        <CirclePlay className="h-3.5 w-3.5" aria-hidden />
        {`Play all (${tracks.length})`}
      </button>
      <div className="overflow-y-auto" style={{ maxHeight: '72vh' }}>
        {tracks.slice(0, limit).map((track, index) => {
          const current = track.id === currentTrackId;
          const count = plays[track.id];
          const title = typeof track.title === 'string' && track.title !== '' ? track.title : 'Unknown';
          return (
            <div
              key={`${track.id}-${index}`}
              role="button"
              tabIndex={0}
              className={`group flex cursor-pointer items-center gap-2 rounded-lg px-2 py-1 ${isDark ? 'hover:bg-white/10' : 'bg-white/5 hover:bg-white/15'}`}
              onClick={() => onPlayTracks(tracks, index)}
              data-channel-track={track.id}
              data-current={current ? 'true' : undefined}
            >
              <span className="flex w-5 shrink-0 justify-center text-[10px] text-white/40">
                {current ? (
                  <AudioWaveform className="h-3.5 w-3.5 animate-pulse" style={{ color: accent }} aria-hidden />
                ) : (
                  <>
                    <span className="group-hover:hidden">{index + 1}</span>
                    <Play className="hidden h-3 w-3 group-hover:block" aria-hidden />
                  </>
                )}
              </span>
              <span className="min-w-0 flex-1">
                <span className="block truncate text-xs text-white" style={current ? { color: accent } : undefined}>
                  {title}
                </span>
                {typeof track.artist === 'string' && track.artist !== '' ? (
                  <span className="block truncate text-[10px] text-white/40">{track.artist}</span>
                ) : null}
              </span>
              {track.durationSec > 0 ? <span className="shrink-0 text-[10px] text-white/40">{formatDuration(track.durationSec)}</span> : null}
              {typeof count === 'number' && count > 0 ? (
                <span className="shrink-0 text-[10px] text-white/50" title={current ? undefined : `${count} plays`} data-track-plays="">
                  {`${playCountText(count)}▶`}
                </span>
              ) : null}
            </div>
          );
        })}
      </div>
    </div>
  );
}
