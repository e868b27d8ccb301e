'use client';

// One full-height slide of the touch-device feed: theme background, rings
// on the active slide, menu button, channel chip, the record and its bars
// (or room for a video layer), title block, progress line with time and
// mute, and the column of round buttons.
import { Bookmark, BookmarkCheck, Heart, Pause, Play, Share2, Volume2, VolumeX } from 'lucide-react';
import { memo, type MouseEvent } from 'react';
import type { BuiltinChannel } from '../channels';
import { AmbientRings, BottomShade, ChannelChip, LoadFailedNote, MenuButton } from '../feed/CardParts';
import { formatElapsed } from '../feed/queue';
import { SoundBars } from '../feed/SoundBars';
import { VinylDisc } from '../feed/VinylDisc';
import { trackTheme } from '../themes';
import { PLAYLIST_SLUG, type Slide } from '../track';
import { isVideoLayerSlide, untitledTrackLabel } from './rules';

export interface TouchSlideProps {
  slide: Slide;
  channelMeta: BuiltinChannel;
  isActive: boolean;
  /** Active and playing. */
  isPlaying: boolean;
  coverThemeIdx: number | null | undefined;
  isLiked: boolean;
  isSaved: boolean;
  /** The slide's track failed (stalled or unplayable) and has not been tried again since. */
  loadFailed: boolean;
  isVietnamese: boolean;
  volume: number;
  /** Of the active slide; 0 on the others. */
  currentTime: number;
  duration: number;
  onTogglePlay: () => void;
  onSeek: (seconds: number) => void;
  onToggleMute: () => void;
  onMenu: () => void;
  onLike: (id: string) => void;
  onSave: (id: string) => void;
  onShare: () => void;
}

const ROUND = 'flex h-11 w-11 items-center justify-center rounded-full bg-black/30 backdrop-blur-sm';

/** The round button at the top left that opens the library. */
export function TouchMenuButton({ onClick }: { onClick: () => void }) {
  return <MenuButton variant="touch" onClick={onClick} />;
}

function TouchSlideView(props: TouchSlideProps) {
  const { slide, channelMeta, isActive, isPlaying, volume, currentTime, duration } = props;
  const theme = trackTheme(slide, channelMeta.accent, isActive ? props.coverThemeIdx : undefined);
  const accent = theme.accent;
  const videoLayer = isVideoLayerSlide(slide);
  const chipText = slide.channelSlug === PLAYLIST_SLUG ? channelMeta.name : channelMeta.label;
  const failed = props.loadFailed;
  // A failed track's slide stands still, whatever the play intent.
  const sounding = isActive && isPlaying && !failed;
  const timed = isActive && duration > 0 && !failed;
  const progress = timed ? Math.min(100, (currentTime / duration) * 100) : 0;

  const onSeekBar = (event: MouseEvent<HTMLDivElement>) => {
    if (!timed) return;
    const rect = event.currentTarget.getBoundingClientRect();
    if (rect.width <= 0) return;
    props.onSeek(Math.min(1, Math.max(0, (event.clientX - rect.left) / rect.width)) * duration);
  };

  return (
    <div
      className="relative h-full w-full overflow-hidden"
      style={{ background: isActive && videoLayer ? '#000000' : theme.background }}
      data-touch-slide={slide.id}
      data-active={isActive ? 'true' : undefined}
    >
      {isActive ? <AmbientRings variant="touch" accent={accent} isPlaying={sounding} /> : null}

      <TouchMenuButton onClick={props.onMenu} />

      <ChannelChip variant="touch" accent={accent} text={chipText} />

      {videoLayer ? null : (
        <div className="absolute inset-x-0 top-0 z-10 flex flex-col items-center justify-center gap-6" style={{ bottom: 140 }}>
          <button
            type="button"
            onClick={props.onTogglePlay}
            aria-label={isPlaying ? 'Pause' : 'Play'}
            className="rounded-full"
            data-vinyl-button=""
          >
            <VinylDisc isSpinning={sounding} accent={accent} thumbnailUrl={slide.thumbnailUrl} variant="touch" />
          </button>
          <SoundBars playing={sounding} bars={11} />
        </div>
      )}

      <BottomShade />

      <div className="absolute bottom-8 left-4 right-20 z-10 text-white" data-info-block="">
        {slide.title ? (
          <>
            <div className="truncate text-[18px] font-bold" data-track-title="">
              {slide.title}
            </div>
            {slide.artist ? (
              <div className="truncate text-[14px] text-gray-300" data-track-artist="">
                {slide.artist}
              </div>
            ) : null}
          </>
        ) : (
          <div data-untitled="">
            <div className="truncate text-[16px] font-semibold">{channelMeta.name}</div>
            <div className="truncate text-[13px] text-gray-300">{untitledTrackLabel(slide.id)}</div>
          </div>
        )}

        {videoLayer ? null : (
          <div className="mt-3 flex items-center gap-3" data-controls="">
            {failed ? (
              <LoadFailedNote variant="touch" isVietnamese={props.isVietnamese} />
            ) : (
              <div className="relative flex h-6 min-w-0 flex-1 items-center" onClick={onSeekBar} data-seek-bar="">
                <div className="h-[3px] w-full rounded-full bg-white/20">
                  <div className="h-full rounded-full" style={{ width: `${progress}%`, background: accent }} />
                </div>
                {timed ? (
                  <span
                    className="absolute top-1/2 h-3 w-3 -translate-y-1/2 rounded-full"
                    style={{ left: `max(0px, calc(${progress}% - 6px))`, background: accent }}
                  />
                ) : null}
              </div>
            )}
            {timed ? (
              <span className="shrink-0 text-[11px] tabular-nums text-gray-300" data-elapsed="">
                {formatElapsed(currentTime) || '0:00'}
              </span>
            ) : null}
            <button type="button" onClick={props.onToggleMute} aria-label={volume === 0 ? 'Unmute' : 'Mute'} className="shrink-0 text-white/80" data-mute="">
              {volume === 0 ? <VolumeX className="h-5 w-5" /> : <Volume2 className="h-5 w-5" />}
            </button>
          </div>
        )}
      </div>

      <div className="absolute bottom-24 right-3 z-30 flex flex-col gap-4" data-touch-actions="">
        {videoLayer ? null : (
          <button type="button" aria-label={isPlaying ? 'Pause' : 'Play'} onClick={props.onTogglePlay} className={`${ROUND} text-white`} data-action="play">
            {isPlaying ? <Pause className="h-5 w-5" fill="currentColor" /> : <Play className="ml-0.5 h-5 w-5" fill="currentColor" />}
          </button>
        )}
        <button
          type="button"
          aria-label="Like"
          onClick={() => props.onLike(slide.id)}
          className={`${ROUND} ${props.isLiked ? 'text-red-500' : 'text-white'}`}
          data-action="like"
          data-liked={props.isLiked ? 'true' : undefined}
        >
          <Heart className="h-5 w-5" fill={props.isLiked ? 'currentColor' : 'none'} />
        </button>
        <button
          type="button"
          aria-label="Save"
          onClick={() => props.onSave(slide.id)}
          className={`${ROUND} ${props.isSaved ? 'text-yellow-400' : 'text-white'}`}
          data-action="save"
        >
          {props.isSaved ? <BookmarkCheck className="h-5 w-5" fill="currentColor" /> : <Bookmark className="h-5 w-5" />}
        </button>
        <button type="button" aria-label="Share" onClick={props.onShare} className={`${ROUND} text-white`} data-action="share">
          <Share2 className="h-5 w-5" />
        </button>
      </div>
    </div>
  );
}

export const TouchSlide = memo(TouchSlideView);
