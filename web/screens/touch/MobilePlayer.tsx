'use client';

// The feed player of touch devices: full-height slides in a snapping
// scroller, played by one audio element that keeps going while the screen
// is locked, with the YouTube and Facebook videos as layers inside the
// feed. The feed, the playback and the layers are hooks; this component
// wires them with the library, the slide actions and the save sheet.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useLanguage } from '@/app/providers/LanguageProvider';
import { useTheme } from '@/app/providers/ThemeProvider';
import { useZelmorAuth } from '@/app/providers/ZelmorAuthProvider';
import LibrarySidebar, { type LibrarySidebarProps } from '@/library/LibrarySidebar';
import { hasMemoryBlob } from '@/player/audio-cache';
import { builtinChannels, channelMetaFor } from '@/player/channels';
import { UnmutePill } from '@/player/engine/UnmutePill';
import { FEED_KEYFRAMES } from '@/player/feed/animations';
import { slideKey } from '@/player/feed/queue';
import { SaveToPlaylistSheet } from '@/player/feed/SaveToPlaylistSheet';
import { exposeToTests } from '@/player/feed/testHooks';
import { useCoverTheme } from '@/player/feed/useCoverTheme';
import { useSlideActions } from '@/player/feed/useSlideActions';
import { readShuffleFlag, savePlayContext, storeShuffleFlag } from '@/player/playContext';
import { PLAYLIST_SLUG, type Slide, type Track } from '@/player/track';
import { TouchFacebookLayer, TouchYouTubeLayer } from '@/player/touch/TouchVideoLayers';
import { isEmbedSlide, libraryChannelTracks, loadTouchChannelTracks, orderTrackList } from '@/player/touch/rules';
import { TouchEmptyFeed } from '@/player/touch/TouchEmptyFeed';
import { TouchSlide } from '@/player/touch/TouchSlide';
import { useTouchEmbeds } from '@/player/touch/useTouchEmbeds';
import { useTouchFeed } from '@/player/touch/useTouchFeed';
import { useTouchPlayback } from '@/player/touch/useTouchPlayback';

// Slides farther than this from the active one are drawn as empty boxes of
// the same height: a long feed keeps only a few cards with their covers.
const NEAR_SLIDES = 3;

export default function MobilePlayer() {
  const { isDark } = useTheme();
  const { isVietnamese } = useLanguage();
  const { user } = useZelmorAuth();
  const userId = user?.uid ?? null;

  const feed = useTouchFeed();
  const { slides, activeIndex, isPlaying, isLoading, playlistName, selectedChannelSlug, scrollerRef, slidesRef, activeRef, selectedRef } = feed;
  const playback = useTouchPlayback(feed);
  const [libraryOpen, setLibraryOpen] = useState(false);
  const [isShuffle, setIsShuffle] = useState(readShuffleFlag);
  const shuffleRef = useRef(isShuffle);
  shuffleRef.current = isShuffle;

  const moveTo = useCallback(
    (index: number) => {
      feed.scrollToSlide(index);
      feed.setActive(index);
    },
    [feed.scrollToSlide, feed.setActive],
  );
  const embeds = useTouchEmbeds({ slides, activeIndex, generation: feed.generation, moveTo, resetTimes: playback.resetTimes, scrollerRef });
  const { stopEmbeds } = embeds;

  /** The sign-in switch to the first cloud playlist: like a track list, the embeds left alone. */
  const switchToList = useCallback(
    (tracks: Track[], name: string) => {
      playback.pauseAndEmpty();
      feed.showList(tracks, name);
    },
    [feed.showList, playback.pauseAndEmpty],
  );

  const actions = useSlideActions({
    slidesRef,
    activeRef,
    selectedRef,
    mounted: feed.mounted,
    userId,
    showList: switchToList,
    deriveEmbedIds: false,
    showLoadError: false,
    saveFailedText: 'Failed',
  });

  const selectChannel = useCallback(
    (slug: string) => {
      if (slug === selectedRef.current) return;
      playback.pauseAndEmpty();
      stopEmbeds();
      feed.setIsPlaying(false);
      feed.setSelected(slug);
      savePlayContext({ type: 'channel', slug });
      void feed.loadChannel(slug, true);
    },
    [feed.loadChannel, feed.setIsPlaying, feed.setSelected, playback.pauseAndEmpty, selectedRef, stopEmbeds],
  );

  const playTracks = useCallback(
    (tracks: Track[], startIndex = 0, playlistId?: string, listName?: string) => {
      const ordered = orderTrackList(tracks, startIndex, shuffleRef.current);
      const name = listName || 'Playlist';
      savePlayContext({ type: 'playlist', id: playlistId || 'custom', name, tracks: ordered });
      playback.pauseAndEmpty();
      stopEmbeds();
      feed.scrollToTop();
      feed.showList(ordered, name);
      setLibraryOpen(false);
    },
    [feed.scrollToTop, feed.showList, playback.pauseAndEmpty, stopEmbeds],
  );

  const listChannelTracks = useCallback(async (slug: string) => libraryChannelTracks(await loadTouchChannelTracks(slug)), []);

  const toggleShuffle = useCallback(() => {
    const next = !shuffleRef.current;
    shuffleRef.current = next;
    storeShuffleFlag(next);
    setIsShuffle(next);
  }, []);

  // The slide under view after a user's scroll becomes the active one, and
  // plays once the user has tapped play.
  const takeUpSlideInView = useCallback(() => {
    const index = feed.slideInView();
    if (index === null) return;
    feed.setActive(index);
    if (playback.state.userActivated && !isEmbedSlide(slidesRef.current[index])) feed.setIsPlaying(true);
  }, [feed.setActive, feed.setIsPlaying, feed.slideInView, playback.state, slidesRef]);

  useEffect(() => {
    const scroller = scrollerRef.current;
    if (!scroller) return;
    const onScroll = () => {
      if (!feed.held.current) takeUpSlideInView();
    };
    scroller.addEventListener('scroll', onScroll, { passive: true });
    return () => scroller.removeEventListener('scroll', onScroll);
  }, [feed.held, scrollerRef, takeUpSlideInView]);

  // A scroll made while the player held scrolling is taken up when the hold
  // ends. A hidden page has none to take up, and the lock screen's moves
  // there leave the scroller where it was.
  feed.holdEnded.current = () => {
    if (document.visibilityState !== 'hidden') takeUpSlideInView();
  };

  const activeSlide: Slide | undefined = slides[activeIndex];
  const coverThemeIdx = useCoverTheme(activeSlide, activeIndex, slides);

  const metaFor = useMemo(() => {
    const cache = new Map<string, ReturnType<typeof channelMetaFor>>();
    return (slug: string) => {
      let meta = cache.get(slug);
      if (!meta) {
        meta = channelMetaFor(slug, playlistName);
        cache.set(slug, meta);
      }
      return meta;
    };
  }, [playlistName]);

  const openLibrary = useCallback(() => setLibraryOpen(true), []);
  /** Retry of an empty feed: the selected channel asked for again. */
  const retryChannel = useCallback(() => void feed.loadChannel(selectedRef.current, true), [feed.loadChannel, selectedRef]);

  const sidebarProps: LibrarySidebarProps = useMemo(
    () => ({
      isOpen: libraryOpen,
      onClose: () => setLibraryOpen(false),
      channels: builtinChannels.map(({ slug, name, label, accent }) => ({ slug, name, label, accent })),
      selectedChannelSlug,
      onSelectChannel: selectChannel,
      onPlayTracks: playTracks,
      onLoadChannelTracks: listChannelTracks,
      isDark,
      isVietnamese,
      desktopPinned: true,
      currentTrackId: activeSlide?.id,
      isShuffle,
      onToggleShuffle: toggleShuffle,
    }),
    [libraryOpen, selectedChannelSlug, selectChannel, playTracks, listChannelTracks, isDark, isVietnamese, activeSlide?.id, isShuffle, toggleShuffle],
  );

  // Browser tests that install the hook read the player's state, its audio
  // element and the memory cache, where nothing on screen shows them; inert
  // otherwise. They drive the player through its slides and the library.
  const testApi = useRef({
    audio: playback.audio,
    inMemory: (trackId: string) => hasMemoryBlob(trackId),
    state: () => ({
      activeIndex: activeRef.current,
      selectedChannelSlug: selectedRef.current,
      isPlaying: feed.playingRef.current,
      slideIds: slidesRef.current.map((slide) => slide.id),
      channelSlugs: slidesRef.current.map((slide) => slide.channelSlug),
      currentSource: playback.state.currentSource,
      userActivated: playback.state.userActivated,
      programmatic: feed.held.current,
      scrollTop: scrollerRef.current?.scrollTop ?? 0,
      slideHeight: scrollerRef.current?.clientHeight ?? 0,
    }),
  });
  useEffect(() => exposeToTests(testApi.current), []);

  return (
    <div className="relative h-full w-full" data-mobile-player="">
      <style>{FEED_KEYFRAMES}</style>

      <LibrarySidebar {...sidebarProps} />

      <div className="flex h-full lg:pl-[300px]" data-feed="">
        <div
          ref={scrollerRef}
          className="relative h-full min-w-0 flex-1 snap-y snap-mandatory overflow-y-auto [scrollbar-width:none] [&::-webkit-scrollbar]:hidden"
          data-feed-scroller=""
        >
          {isLoading && slides.length === 0 ? (
            <div className="flex h-full flex-col items-center justify-center gap-4 text-gray-400" data-feed-loading="">
              <div className="h-14 w-14 animate-spin rounded-full border-4 border-white/10 border-t-indigo-500" />
              <p className="text-sm">{isVietnamese ? 'Đang tải nhạc…' : 'Loading music…'}</p>
            </div>
          ) : null}
          {!isLoading && slides.length === 0 ? (
            <TouchEmptyFeed
              isVietnamese={isVietnamese}
              onMenu={openLibrary}
              onRetry={selectedChannelSlug === PLAYLIST_SLUG ? undefined : retryChannel}
            />
          ) : null}
          {slides.map((slide, index) => {
            const active = index === activeIndex;
            return (
              <div
                key={slideKey(slide, index)}
                ref={feed.slotRef(index)}
                className="h-full w-full shrink-0 snap-start"
                data-slide-index={index}
                data-active={active ? 'true' : undefined}
              >
                {Math.abs(index - activeIndex) > NEAR_SLIDES ? (
                  <div className="h-full w-full" data-slide-placeholder={slide.id} />
                ) : (
                  <TouchSlide
                    slide={slide}
                    channelMeta={metaFor(slide.channelSlug)}
                    isActive={active}
                    isPlaying={active && isPlaying}
                    coverThemeIdx={active ? coverThemeIdx : undefined}
                    isLiked={actions.likedTrackIds.has(slide.id)}
                    isSaved={actions.savedTrackIds.has(slide.id)}
                    volume={playback.volume}
                    currentTime={active ? playback.currentTime : 0}
                    duration={active ? playback.duration : 0}
                    onTogglePlay={playback.togglePlay}
                    onSeek={playback.seek}
                    onToggleMute={playback.toggleMute}
                    onMenu={openLibrary}
                    onLike={actions.toggleLike}
                    onSave={actions.openSaveSheet}
                    onShare={actions.shareTrack}
                  />
                )}
              </div>
            );
          })}
          <TouchYouTubeLayer embeds={embeds} activeIndex={activeIndex} />
          <TouchFacebookLayer embeds={embeds} activeIndex={activeIndex} />
        </div>
      </div>

      <UnmutePill visible={playback.pillShown} isVietnamese={isVietnamese} onClick={playback.unmute} onWideScreens />

      {actions.saveSheetTrackId !== null ? (
        <SaveToPlaylistSheet
          playlists={actions.playlists}
          playlistsLoading={actions.playlistsLoading}
          playlistError={actions.playlistError}
          isDark={isDark}
          isVietnamese={isVietnamese}
          onPick={(playlistId) => void actions.saveTrackToPlaylist(playlistId)}
          onClose={actions.closeSaveSheet}
        />
      ) : null}
    </div>
  );
}
