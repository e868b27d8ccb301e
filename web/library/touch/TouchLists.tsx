'use client';
// The two lists the sidebar carries on touch devices, where the player has
// no short-video feeds: trending YouTube videos and a pick of catalog music.
import { Check, CirclePlay, ListMusic, Loader2, Music2, Play, Shuffle } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import type { Track } from '@/player/track';
import { loadShorts, shortsTrack, type ContentLanguage } from './shorts';
import { loadTiktokMusic } from './tiktokMusic';

type PlayTracks = (tracks: Track[], startIndex?: number) => void;

function Spinner() {
  return (
    <div className="flex justify-center py-10" data-list-loading="">
      <Loader2 className="h-6 w-6 animate-spin text-white/40" aria-hidden />
    </div>
  );
}

function SaveButton({ saved, isVietnamese, onClick }: { saved: boolean; isVietnamese: boolean; onClick: () => void }) {
  return (
    <button
      type="button"
      title={isVietnamese ? 'Lưu vào playlist' : 'Save to playlist'}
      className={`shrink-0 rounded-full p-1.5 ${saved ? 'block text-indigo-400' : 'hidden text-white/50 hover:bg-white/10 hover:text-white group-hover:block'}`}
      onClick={onClick}
      data-save-track={saved ? 'saved' : ''}
    >
      {saved ? <Check className="h-4 w-4" aria-hidden /> : <ListMusic className="h-4 w-4" aria-hidden />}
    </button>
  );
}

interface ShortsListProps {
  lang: ContentLanguage;
  isVietnamese: boolean;
  savedVideos: ReadonlySet<string>;
  onPlayTracks: PlayTracks;
  onSave: (track: Track, videoId: string) => void;
}

/**
 * Trending videos of the content language, loaded each time the list is
 * shown or its language changes, and played from the first at once. Only
 * the latest request's answer counts, so a quick switch of language never
 * ends on the other one.
 */
export function SidebarShortsList({ lang, isVietnamese, savedVideos, onPlayTracks, onSave }: ShortsListProps) {
  const [tracks, setTracks] = useState<Track[]>([]);
  const [loading, setLoading] = useState(true);
  const playRef = useRef(onPlayTracks);
  playRef.current = onPlayTracks;

  useEffect(() => {
    let latest = true;
    setLoading(true);
    void loadShorts(lang).then((items) => {
      if (!latest) return;
      const made = items.map(shortsTrack);
      setTracks(made);
      setLoading(false);
      if (made.length > 0) playRef.current(made, 0);
    });
    return () => {
      latest = false;
    };
  }, [lang]);

  if (loading) return <Spinner />;
  if (tracks.length === 0) {
    return (
      <div className="flex flex-col items-center gap-2 py-10 text-center text-white/50" data-list-empty="shorts">
        <CirclePlay className="h-8 w-8 text-white/20" aria-hidden />
        <p className="text-xs">{isVietnamese ? 'Không tải được danh sách.' : 'Could not load shorts.'}</p>
      </div>
    );
  }
  return (
    <div className="space-y-1 px-3 pb-4" data-shorts-list="">
      {tracks.map((track, index) => {
        const videoId = track.youtubeId ?? '';
        return (
          <div key={`${track.id}-${index}`} className="group flex items-center gap-2.5 rounded-lg px-1.5 py-1.5 hover:bg-white/5" data-shorts-row={track.id}>
            <button type="button" className="relative h-9 w-14 shrink-0 overflow-hidden rounded bg-white/5" onClick={() => onPlayTracks(tracks, index)}>
              {track.thumbnailUrl ? <img src={track.thumbnailUrl} alt="" className="h-full w-full object-cover" /> : null}
              <Play className="absolute inset-0 m-auto h-3.5 w-3.5 text-white drop-shadow" aria-hidden />
            </button>
            <button type="button" className="min-w-0 flex-1 text-left" onClick={() => onPlayTracks(tracks, index)}>
              <p className="line-clamp-2 text-xs text-white">{track.title}</p>
              <p className="truncate text-[10px] text-white/40">{track.artist}</p>
            </button>
            <SaveButton saved={savedVideos.has(videoId)} isVietnamese={isVietnamese} onClick={() => onSave(track, videoId)} />
          </div>
        );
      })}
    </div>
  );
}

/** The TikTok Music list's tracks: loaded when first shown, kept until shuffled again. */
export function useTiktokMusic(shown: boolean): { tracks: Track[]; loading: boolean; shuffleAgain: () => void } {
  const [tracks, setTracks] = useState<Track[]>([]);
  const [loading, setLoading] = useState(false);
  const state = useRef({ tracks, loading });
  state.current = { tracks, loading };

  const load = useCallback(() => {
    setLoading(true);
    state.current.loading = true;
    void loadTiktokMusic().then((picked) => {
      setTracks(picked);
      setLoading(false);
    });
  }, []);

  useEffect(() => {
    if (shown && state.current.tracks.length === 0 && !state.current.loading) load();
  }, [shown, load]);

  const shuffleAgain = useCallback(() => {
    if (state.current.loading) return;
    setTracks([]);
    load();
  }, [load]);

  return { tracks, loading, shuffleAgain };
}

interface TiktokMusicListProps {
  tracks: Track[];
  loading: boolean;
  isVietnamese: boolean;
  onShuffle: () => void;
  onPlayTracks: PlayTracks;
  onSave: (track: Track) => void;
}

export function TiktokMusicList({ tracks, loading, isVietnamese, onShuffle, onPlayTracks, onSave }: TiktokMusicListProps) {
  const untitled = isVietnamese ? 'Nhạc TikTok' : 'TikTok Music';
  return (
    <div className="px-3 pb-4" data-tiktok-list="">
      <div className="flex items-center justify-between px-1 pb-2">
        <p className="text-xs font-semibold text-white/70" data-tiktok-head="">{`${untitled} · ${tracks.length}`}</p>
        <button
          type="button"
          title={isVietnamese ? 'Trộn lại' : 'Shuffle again'}
          className="rounded-full p-1.5 text-white/60 hover:bg-white/10 hover:text-white"
          onClick={onShuffle}
          data-tiktok-shuffle=""
        >
          <Shuffle className="h-3.5 w-3.5" aria-hidden />
        </button>
      </div>
      {loading ? (
        <Spinner />
      ) : tracks.length === 0 ? (
        <div className="flex flex-col items-center gap-2 py-10 text-center text-white/50" data-list-empty="tiktok">
          <Music2 className="h-8 w-8 text-white/20" aria-hidden />
          <p className="text-xs">{isVietnamese ? 'Không tải được nhạc.' : 'Could not load music.'}</p>
        </div>
      ) : (
        <div className="space-y-1">
          {tracks.map((track, index) => {
            const title = track.title !== undefined && track.title !== '' ? track.title : untitled;
            return (
              <div key={`${track.id}-${index}`} className="group flex items-center gap-2.5 rounded-lg px-1.5 py-1.5 hover:bg-white/5" data-tiktok-row={track.id}>
                <button type="button" className="flex h-10 w-10 shrink-0 items-center justify-center overflow-hidden rounded bg-white/5" onClick={() => onPlayTracks(tracks, index)}>
                  {track.thumbnailUrl ? <img src={track.thumbnailUrl} alt="" className="h-full w-full object-cover" /> : <Music2 className="h-4 w-4 text-white/40" aria-hidden />}
                </button>
                <button type="button" className="min-w-0 flex-1 text-left" onClick={() => onPlayTracks(tracks, index)}>
                  <p className="truncate text-xs text-white">{title}</p>
                  <p className="truncate text-[10px] text-white/40">{track.artist !== '' ? track.artist : '—'}</p>
                </button>
                <SaveButton saved={false} isVietnamese={isVietnamese} onClick={() => onSave({ ...track, title, artist: track.artist ?? '' })} />
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}
