'use client';

// The feed player of touch devices: full-height slides in a snapping
// scroller, played by one audio element that keeps going while the screen
// is locked, with the YouTube and Facebook videos as layers inside the
// feed. The feed, the playback and the layers are hooks; this component
// wires them with the library, the slide actions and the save sheet.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useLanguage } from '@/app/providers/LanguageProvider';
import { useTheme } from '@/app/providers/ThemeProvider';
import { useZelmorAuth } from '@/app/providers/ZelmorAuthProvider';
import LibrarySidebar from '@/library/LibrarySidebar';
import { hasMemoryBlob } from '@/player/audio-cache';
import { UnmutePill } from '@/player/engine/UnmutePill';
import { FEED_KEYFRAMES } from '@/player/feed/animations';
import { exposeToTests } from '@/player/feed/testHooks';
import { useCoverTheme } from '@/player/feed/useCoverTheme';
import { useSlideActions } from '@/player/feed/useSlideActions';
import { savePlayContext } from '@/player/playContext';
import { PLAYLIST_SLUG, type Slide, type Track } from '@/player/track';
import { TouchFacebookLayer, TouchYouTubeLayer } from '@/player/touch/TouchVideoLayers';
import { isEmbedSlide, libraryChannelTracks, loadTouchChannelTracks } from '@/player/touch/rules';
import { TouchEmptyFeed } from '@/player/touch/TouchEmptyFeed';
import { TouchSlide } from '@/player/touch/TouchSlide';
import { useTouchEmbeds } from '@/player/touch/useTouchEmbeds';
import { useTouchFeed } from '@/player/touch/useTouchFeed';
import { useTouchPlayback } from '@/player/touch/useTouchPlayback';
import { FeedLoading, FeedSlots, SlideSaveSheet } from '../common/feedView';
import { useLibrarySidebarProps } from '../common/useLibrarySidebar';
import { feedTestState, rememberTrackList, useChannelMeta, useShuffleFlag } from '../common/useScreenBasics';

export default function MobilePlayer() {
  const { isDark } = useTheme();
  const { isVietnamese } = useLanguage();
  const { user } = useZelmorAuth();
  const userId = user?.uid ?? null;

  const feed = useTouchFeed();
  const { slides, activeIndex, isPlaying, isLoading, playlistName, selectedChannelSlug, scrollerRef, slidesRef, activeRef, selectedRef } = feed;
  const playback = useTouchPlayback(feed);
  const [libraryOpen, setLibraryOpen] = useState(false);
  const { isShuffle, shuffleRef, toggleShuffle } = useShuffleFlag();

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
      const { ordered, name } = rememberTrackList(tracks, startIndex, shuffleRef.current, playlistId, listName);
      playback.pauseAndEmpty();
      stopEmbeds();
      feed.scrollToTop();
      feed.showList(ordered, name);
      setLibraryOpen(false);
    },
    [feed.scrollToTop, feed.showList, playback.pauseAndEmpty, shuffleRef, stopEmbeds],
  );

  const listChannelTracks = useCallback(async (slug: string) => libraryChannelTracks(await loadTouchChannelTracks(slug)), []);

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

  const metaFor = useChannelMeta(playlistName);

  const openLibrary = useCallback(() => setLibraryOpen(true), []);
  /** Retry of an empty feed: the selected channel asked for again. */
  const retryChannel = useCallback(() => void feed.loadChannel(selectedRef.current, true), [feed.loadChannel, selectedRef]);

  const sidebarProps = useLibrarySidebarProps({
    isOpen: libraryOpen,
    setOpen: setLibraryOpen,
    selectedChannelSlug,
    onSelectChannel: selectChannel,
    onPlayTracks: playTracks,
    onLoadChannelTracks: listChannelTracks,
    currentTrackId: activeSlide?.id,
    isShuffle,
    onToggleShuffle: toggleShuffle,
  });

  // Browser tests that install the hook read the player's state, its audio
  // element and the memory cache, where nothing on screen shows them; inert
  // otherwise. They drive the player through its slides and the library.
  const testApi = useRef({
    audio: playback.audio,
    inMemory: (trackId: string) => hasMemoryBlob(trackId),
    state: () => ({
      ...feedTestState(feed),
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
          {isLoading && slides.length === 0 ? <FeedLoading isVietnamese={isVietnamese} /> : null}
          {!isLoading && slides.length === 0 ? (
            <TouchEmptyFeed
              isVietnamese={isVietnamese}
              onMenu={openLibrary}
              onRetry={selectedChannelSlug === PLAYLIST_SLUG ? undefined : retryChannel}
            />
          ) : null}
          <FeedSlots
            slides={slides}
            activeIndex={activeIndex}
            slotRef={feed.slotRef}
            renderSlide={(slide, _index, active) => (
              <TouchSlide
                slide={slide}
                channelMeta={metaFor(slide.channelSlug)}
                isActive={active}
                isPlaying={active && isPlaying}
                coverThemeIdx={active ? coverThemeIdx : undefined}
                isLiked={actions.likedTrackIds.has(slide.id)}
                isSaved={actions.savedTrackIds.has(slide.id)}
                loadFailed={playback.failedTrackIds.has(slide.id)}
                isVietnamese={isVietnamese}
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
          />
          <TouchYouTubeLayer embeds={embeds} activeIndex={activeIndex} />
          <TouchFacebookLayer embeds={embeds} activeIndex={activeIndex} />
        </div>
      </div>

      <UnmutePill visible={playback.pillShown} isVietnamese={isVietnamese} onClick={playback.unmute} onWideScreens />

      <SlideSaveSheet actions={actions} isDark={isDark} isVietnamese={isVietnamese} />
    </div>
  );
}
