'use client';

// A full-height feed of short music videos from the built-in video channels,
// the unseen ones first, played one at a time in one shared video element.
import { Bookmark, BookmarkCheck, Check, ChevronDown, ChevronUp, Loader2, Music2, Pause, Play, Volume2, VolumeX } from 'lucide-react';
import { useEffect, useState } from 'react';
import type { Playlist } from '@/services/community';
import type { FeedVideoItem } from './feedItems';
import { TikTokSaveSheet } from './TikTokSaveSheet';
import { useTikTokFeed, type Flash } from './useTikTokFeed';

export interface TikTokVideoFeedProps {
  isVietnamese?: boolean;
  isDark?: boolean;
  playlistOptions?: Playlist[];
  onPlaylistsChanged?: () => void;
}

const GRADIENT = 'linear-gradient(to top, rgba(0,0,0,0.92) 0%, rgba(0,0,0,0.6) 50%, transparent 100%)';

export default function TikTokVideoFeed({ isVietnamese = true, isDark = true, playlistOptions, onPlaylistsChanged }: TikTokVideoFeedProps) {
  const feed = useTikTokFeed({ playlistOptions, onPlaylistsChanged });
  const [mountedOnce, setMountedOnce] = useState(false);
  useEffect(() => setMountedOnce(true), []);

  if (feed.loading || feed.items.length === 0) {
    return (
      <div className="flex h-full w-full flex-col items-center justify-center gap-3 text-gray-400" style={{ background: '#06060f' }} data-tiktok-feed="">
        {feed.loading ? (
          <>
            <Loader2 className="h-8 w-8 animate-spin" />
            <p className="text-sm" data-tiktok-loading="">{isVietnamese ? 'Đang tải...' : 'Loading...'}</p>
          </>
        ) : (
          <p className="text-sm" data-tiktok-empty="">{isVietnamese ? 'Không có video' : 'No videos'}</p>
        )}
      </div>
    );
  }

  const last = feed.items.length - 1;
  return (
    <div className="relative flex h-full w-full items-center justify-center bg-black" data-tiktok-feed="">
      <div className="relative h-full" style={{ aspectRatio: '9 / 16', maxWidth: '56.25%' }} data-tiktok-frame="">
        <div
          ref={feed.scrollerRef}
          className="h-full w-full snap-y snap-mandatory overflow-y-auto [scrollbar-width:none] [&::-webkit-scrollbar]:hidden"
          data-tiktok-scroller=""
        >
          {feed.items.map((item, index) => (
            <VideoSlide
              key={`${item.channelSlug}-${item.id}-${index}`}
              item={item}
              index={index}
              active={index === feed.activeIndex}
              saved={feed.savedIds.has(item.id)}
              muted={feed.muted}
              isPlaying={feed.isPlaying}
              flash={feed.flash}
              videoHostRef={feed.videoHostRef(index)}
              onTogglePlay={feed.togglePlay}
              onToggleMute={feed.toggleMute}
              onSave={() => feed.openSheet(item)}
            />
          ))}
        </div>
        {feed.toast ? (
          <div
            className="pointer-events-none absolute left-1/2 z-30 flex -translate-x-1/2 items-center gap-1.5 rounded-full bg-green-500 px-4 py-1.5 text-sm font-semibold text-white shadow-lg"
            style={{ top: 64 }}
            data-tiktok-toast=""
          >
            <Check className="h-4 w-4" />
            {isVietnamese ? 'Đã lưu!' : 'Saved!'}
          </div>
        ) : null}
      </div>

      <div className="absolute right-4 top-1/2 z-20 hidden -translate-y-1/2 flex-col gap-3 lg:flex">
        <button
          type="button"
          aria-label={isVietnamese ? 'Video trước' : 'Previous video'}
          disabled={feed.activeIndex === 0}
          onClick={() => feed.goToSlide(feed.activeIndex - 1)}
          className="flex h-11 w-11 items-center justify-center rounded-full bg-white/10 text-white hover:bg-white/20 disabled:opacity-30"
          data-tiktok-arrow="up"
        >
          <ChevronUp className="h-6 w-6" />
        </button>
        <button
          type="button"
          aria-label={isVietnamese ? 'Video tiếp theo' : 'Next video'}
          disabled={feed.activeIndex === last}
          onClick={() => feed.goToSlide(feed.activeIndex + 1)}
          className="flex h-11 w-11 items-center justify-center rounded-full bg-white/10 text-white hover:bg-white/20 disabled:opacity-30"
          data-tiktok-arrow="down"
        >
          <ChevronDown className="h-6 w-6" />
        </button>
      </div>

      {mountedOnce && feed.sheetItem ? (
        <TikTokSaveSheet
          playlists={feed.sheetPlaylists}
          loading={feed.sheetLoading}
          isDark={isDark}
          isVietnamese={isVietnamese}
          onPick={(playlistId) => void feed.saveItemToPlaylist(playlistId)}
          onClose={feed.closeSheet}
        />
      ) : null}
    </div>
  );
}

interface VideoSlideProps {
  item: FeedVideoItem;
  index: number;
  active: boolean;
  saved: boolean;
  muted: boolean;
  isPlaying: boolean;
  flash: Flash;
  videoHostRef: (element: HTMLElement | null) => void;
  onTogglePlay: () => void;
  onToggleMute: () => void;
  onSave: () => void;
}

function VideoSlide({ item, index, active, saved, muted, isPlaying, flash, videoHostRef, onTogglePlay, onToggleMute, onSave }: VideoSlideProps) {
  return (
    <div
      className="relative h-full w-full shrink-0 snap-start overflow-hidden bg-black"
      data-tiktok-slide={index}
      data-active={active ? 'true' : undefined}
      onClick={active ? onTogglePlay : undefined}
    >
      {item.coverUrl !== '' ? (
        <img
          src={item.coverUrl}
          alt={item.caption}
          loading={index === 0 ? 'eager' : 'lazy'}
          className="absolute inset-0 h-full w-full object-cover"
        />
      ) : null}
      {/* The shared video element is moved in here; React leaves it alone. */}
      <div ref={videoHostRef} className="absolute inset-0" data-video-host="" />
      <div className="pointer-events-none absolute inset-x-0 bottom-0 h-2/5" style={{ background: GRADIENT }} />

      <div
        className="pointer-events-none absolute left-3 flex max-w-[80%] items-center gap-1.5 rounded-full bg-black/40 px-3 py-1 text-xs font-medium text-white backdrop-blur"
        style={{ top: 72 }}
      >
        <Music2 className="h-3.5 w-3.5 shrink-0" />
        <span className="truncate">{item.channelName}</span>
      </div>

      <div className="pointer-events-none absolute bottom-5 left-3 right-16 text-white">
        <p className="truncate text-sm font-bold" data-tiktok-caption="">
          {item.caption !== '' ? item.caption : item.channelName}
        </p>
        <p className="truncate text-xs text-white/70">{item.channelName}</p>
      </div>

      {active ? (
        <>
          {!isPlaying && flash === null ? (
            <div className="pointer-events-none absolute inset-0 flex items-center justify-center" data-tiktok-play-badge="">
              <div
                className="flex items-center justify-center rounded-full bg-black/40 text-white"
                style={{ width: 80, height: 80, animation: 'pulse 2s cubic-bezier(0.4,0,0.6,1) infinite' }}
              >
                <Play className="h-10 w-10 translate-x-0.5" fill="currentColor" />
              </div>
            </div>
          ) : null}
          {flash !== null ? (
            <div className="pointer-events-none absolute inset-0 flex items-center justify-center" data-tiktok-flash={flash}>
              <div className="text-white" style={{ width: 64, height: 64, animation: 'videoIconPop 0.8s ease forwards' }}>
                {flash === 'play' ? <Play className="h-16 w-16" fill="currentColor" /> : <Pause className="h-16 w-16" fill="currentColor" />}
              </div>
            </div>
          ) : null}
          <div className="absolute z-10 flex flex-col gap-3" style={{ bottom: 96, right: 12 }} onClick={(event) => event.stopPropagation()}>
            <button
              type="button"
              aria-label="Save to playlist"
              onClick={onSave}
              className={`flex h-11 w-11 items-center justify-center rounded-full backdrop-blur ${saved ? 'bg-yellow-400/30 text-yellow-300' : 'bg-black/40 text-white'}`}
              data-tiktok-save={saved ? 'saved' : ''}
            >
              {saved ? <BookmarkCheck className="h-5 w-5" fill="currentColor" /> : <Bookmark className="h-5 w-5" />}
            </button>
            <button
              type="button"
              aria-label={muted ? 'Unmute' : 'Mute'}
              onClick={onToggleMute}
              className="flex h-11 w-11 items-center justify-center rounded-full bg-black/40 text-white backdrop-blur"
              data-tiktok-mute=""
            >
              {muted ? <VolumeX className="h-5 w-5" /> : <Volume2 className="h-5 w-5" />}
            </button>
          </div>
        </>
      ) : null}
    </div>
  );
}
