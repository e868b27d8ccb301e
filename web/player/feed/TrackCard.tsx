'use client';

import { Bookmark, BookmarkCheck, HardDrive, Heart, Music2, Pause, Play, Rewind, Volume2, VolumeX } from 'lucide-react';
import { useEffect, useRef, useState, type MouseEvent } from 'react';
import type { BuiltinChannel } from '../channels';
import { TikTokLayer } from '../embeds';
import { trackTheme } from '../themes';
import { PLAYLIST_SLUG, type Slide } from '../track';
import { AmbientRings, BottomShade, ChannelChip, LoadFailedNote, MenuButton } from './CardParts';
import { downloadLabel, formatElapsed } from './queue';
import { SoundBars } from './SoundBars';
import { SpectrumVisualizer } from './SpectrumVisualizer';
import { VinylDisc } from './VinylDisc';

export interface TrackCardProps {
  track: Slide;
  channelMeta: BuiltinChannel;
  isActive: boolean;
  isLiked: boolean;
  isSaved: boolean;
  isPlaying: boolean;
  onTogglePlay: () => void;
  volume: number;
  onVolumeChange: (value: number) => void;
  /** 0 when not active. */
  currentTime: number;
  /** The track's own length when not active. */
  duration: number;
  /** Whole-file download progress of the active track; none otherwise. */
  downloadProgress: number | undefined;
  /** The track's last start failed: the card says so and its bars stay still. */
  loadFailed?: boolean;
  isVietnamese?: boolean;
  onLike: () => void;
  onSave: () => void;
  onMenuOpen: () => void;
  onSeek: (seconds: number) => void;
  /** Not used by the card. */
  nearbyTracks: readonly Slide[];
  coverThemeIdx: number | null | undefined;
  audioEl: HTMLAudioElement | null;
  /** The source the engine gave `audioEl` for the active slide (empty or absent otherwise). */
  audioSrc?: string;
  onYouTubeEnded: (() => void) | undefined;
}

export type CardKind = 'video' | 'tiktok' | 'audio';

/** A video slide first, then a TikTok slide, else an audio slide. */
export function cardKind(track: Slide): CardKind {
  if (track.youtubeId || track.facebookId || track.isVideo) return 'video';
  if (track.tiktokId) return 'tiktok';
  return 'audio';
}

const stop = (event: MouseEvent) => event.stopPropagation();

/** The 9:16 card of one slide. */
export function TrackCard(props: TrackCardProps) {
  const { track, channelMeta, isActive, isPlaying, volume, currentTime, duration, downloadProgress } = props;
  const theme = trackTheme(track, channelMeta.accent, isActive ? props.coverThemeIdx : undefined);
  const accent = theme.accent;
  const kind = cardKind(track);
  const [feedback, setFeedback] = useState<'play' | 'pause' | null>(null);
  const feedbackTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const rememberedVolume = useRef(volume > 0 ? volume : 1);

  useEffect(() => () => clearTimeout(feedbackTimer.current), []);

  const onDiscClick = () => {
    props.onTogglePlay();
    setFeedback(isPlaying ? 'pause' : 'play');
    clearTimeout(feedbackTimer.current);
    feedbackTimer.current = setTimeout(() => setFeedback(null), 800);
  };

  const onMute = () => {
    if (volume === 0) {
      props.onVolumeChange(rememberedVolume.current);
    } else {
      rememberedVolume.current = volume;
      props.onVolumeChange(0);
    }
  };

  const onSlider = (value: number) => {
    if (value > 0) rememberedVolume.current = value;
    props.onVolumeChange(value);
  };

  const onSeekBar = (event: MouseEvent<HTMLDivElement>) => {
    if (!(duration > 0)) return;
    const rect = event.currentTarget.getBoundingClientRect();
    if (rect.width <= 0) return;
    props.onSeek(((event.clientX - rect.left) / rect.width) * duration);
  };

  const chipText = track.channelSlug === PLAYLIST_SLUG ? channelMeta.name : channelMeta.label;
  const hasTexts = Boolean(track.title) || Boolean(track.artist);
  const isLocal = track.source === 'local' || (typeof track.audioUrl === 'string' && track.audioUrl.startsWith('asset:'));
  const showControls = !track.youtubeId && !track.tiktokId && !track.facebookId;
  const downloading = typeof downloadProgress === 'number';
  const progress = duration > 0 ? (currentTime / duration) * 100 : 0;
  // The spectrum view takes the sound area while the active card plays an
  // in-memory file (downloaded whole or from the cache); otherwise the bars.
  const failed = props.loadFailed === true && !downloading;
  const playingBars = isActive && isPlaying && !failed;
  const spectrumEl = isActive && kind === 'audio' && props.audioSrc?.startsWith('blob:') ? props.audioEl : null;

  return (
    <div
      className="relative h-full w-full overflow-hidden"
      style={{ background: kind === 'video' && isActive ? '#000000' : theme.background }}
      data-track-card={track.id}
      data-card-kind={kind}
    >
      {isActive ? <AmbientRings variant="desktop" accent={accent} isPlaying={isPlaying} /> : null}

      <MenuButton variant="desktop" onClick={props.onMenuOpen} />

      <ChannelChip variant="desktop" accent={accent} text={chipText} />

      <div
        className={`absolute inset-x-0 top-0 z-10 flex items-center justify-center ${kind === 'audio' ? '' : 'pointer-events-none'}`}
        style={{ bottom: 130 }}
        data-media-area={kind}
      >
        {kind === 'audio' ? (
          <button type="button" onClick={onDiscClick} aria-label={isPlaying ? 'Pause' : 'Play'} className="rounded-full" data-vinyl-button="">
            <VinylDisc isSpinning={isActive && isPlaying} accent={accent} thumbnailUrl={track.thumbnailUrl} />
          </button>
        ) : null}
        {/* A video slide's media area stays empty: the embed layers lie over it. */}
        {kind === 'tiktok' && track.tiktokId ? (
          <TikTokLayer tiktokId={track.tiktokId} durationSec={track.durationSec} isActive={isActive} onEnded={props.onYouTubeEnded} />
        ) : null}
      </div>

      {kind === 'audio' ? (
        <div className="pointer-events-none absolute inset-x-0 z-[5] flex h-20 items-end justify-center pb-4 md:h-[120px]" style={{ bottom: 176 }}>
          {spectrumEl ? <SpectrumVisualizer audioEl={spectrumEl} accent={accent} /> : <SoundBars playing={playingBars} />}
        </div>
      ) : null}

      {feedback ? (
        <div
          className="pointer-events-none absolute left-1/2 top-1/2 z-30 -ml-8 -mt-8 flex h-16 w-16 items-center justify-center rounded-full bg-black/60 text-white"
          style={{ animation: 'videoIconPop 0.8s ease forwards' }}
          data-tap-feedback={feedback}
        >
          {feedback === 'pause' ? <Pause className="h-7 w-7" /> : <Play className="h-7 w-7" />}
        </div>
      ) : null}

      <BottomShade />

      <div className="absolute bottom-10 left-4 right-16 z-10 text-white" data-info-block="">
        {hasTexts ? (
          <div>
            <div className="flex min-w-0 items-center gap-2">
              <span className="truncate text-[18px] font-bold" data-track-title="">
                {track.title}
              </span>
              {isLocal ? (
                <span className="flex shrink-0 items-center gap-1 text-[10px] text-gray-300" title="Local file">
                  <HardDrive className="h-3 w-3" />
                  Local file
                </span>
              ) : null}
            </div>
            {track.artist ? (
              <div className="truncate text-[14px] text-gray-300" data-track-artist="">
                {track.artist}
              </div>
            ) : null}
          </div>
        ) : (
          <div className="flex items-center gap-2" data-untitled="">
            <span className="flex h-8 w-8 shrink-0 items-center justify-center rounded-full" style={{ background: `${channelMeta.accent}30` }}>
              <Music2 className="h-4 w-4" style={{ color: accent }} />
            </span>
            <div className="min-w-0">
              <div className="truncate text-[14px] font-semibold">{channelMeta.name}</div>
              <div className="truncate text-[12px] text-gray-300">{`Track ${track.id.slice(-6)}`}</div>
            </div>
          </div>
        )}

        {showControls ? (
          <div className="mt-3 flex items-center gap-2" onClick={stop} data-controls="">
            {!downloading && !failed && duration > 0 ? (
              <button
                type="button"
                title="-10s"
                onClick={() => props.onSeek(Math.max(0, currentTime - 10))}
                className="shrink-0 text-white/80 hover:text-white"
              >
                <Rewind className="h-4 w-4" />
              </button>
            ) : null}
            {failed ? (
              <LoadFailedNote variant="desktop" isVietnamese={props.isVietnamese ?? false} />
            ) : downloading ? (
              <div className="min-w-0 flex-1" data-download="">
                <div className="h-[3px] w-full overflow-hidden rounded-full bg-white/20">
                  <div className="h-full rounded-full" style={{ width: `${downloadProgress}%`, background: accent, transition: 'width 300ms' }} />
                </div>
                <div className="mt-1 text-[10px] text-gray-300" data-download-label="">
                  {downloadLabel(downloadProgress)}
                </div>
              </div>
            ) : (
              <div className="relative flex h-[18px] min-w-0 flex-1 cursor-pointer items-center" onClick={onSeekBar} data-seek-bar="">
                <div className="h-[3px] w-full rounded-full bg-white/20">
                  <div className="h-full rounded-full" style={{ width: `${progress}%`, background: accent }} />
                </div>
                {duration > 0 ? (
                  <span
                    className="absolute top-1/2 h-3 w-3 -translate-y-1/2 rounded-full"
                    style={{ left: `max(0px, calc(${progress}% - 6px))`, background: accent, border: '1.5px solid rgba(255,255,255,0.5)' }}
                  />
                ) : null}
              </div>
            )}
            {!downloading && !failed && duration > 0 ? (
              <span className="shrink-0 text-[10px] tabular-nums text-gray-300" data-elapsed="">
                {formatElapsed(currentTime)}
              </span>
            ) : null}
            <button type="button" onClick={onMute} aria-label={volume === 0 ? 'Unmute' : 'Mute'} className="shrink-0 text-white/80 hover:text-white" data-mute="">
              {volume === 0 ? <VolumeX className="h-4 w-4" /> : <Volume2 className="h-4 w-4" />}
            </button>
            <input
              type="range"
              min={0}
              max={1}
              step={0.05}
              value={volume}
              onChange={(event) => onSlider(Number(event.target.value))}
              aria-label="Volume"
              className="h-[3px] w-14 shrink-0 cursor-pointer"
              style={{ accentColor: accent }}
              data-volume=""
            />
          </div>
        ) : null}
      </div>

      <div className="absolute bottom-24 right-3 z-20 flex flex-col gap-4 md:hidden">
        <button
          type="button"
          aria-label="Like"
          onClick={(event) => {
            event.stopPropagation();
            props.onLike();
          }}
          className={`flex h-11 w-11 items-center justify-center rounded-full bg-black/30 ${props.isLiked ? 'text-red-500' : 'text-white'}`}
        >
          <Heart className="h-5 w-5" fill={props.isLiked ? 'currentColor' : 'none'} />
        </button>
        <button
          type="button"
          aria-label="Save"
          onClick={(event) => {
            event.stopPropagation();
            props.onSave();
          }}
          className={`flex h-11 w-11 items-center justify-center rounded-full bg-black/30 ${props.isSaved ? 'text-yellow-400' : 'text-white'}`}
        >
          {props.isSaved ? <BookmarkCheck className="h-5 w-5" /> : <Bookmark className="h-5 w-5" />}
        </button>
      </div>
    </div>
  );
}
