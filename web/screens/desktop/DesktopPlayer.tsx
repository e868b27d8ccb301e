'use client';

// The desktop player screen: a vertical snap-scrolling feed of full-height
// slides, exactly one of them active and playing; the main-area switch to the
// short-video feeds; the video layers over the feed. The queue, the engine,
// the embeds and the slides' actions are hooks; this component wires them
// together and draws the view.
import { PanelLeftClose, PanelLeftOpen } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useLanguage } from '@/app/providers/LanguageProvider';
import { useTheme } from '@/app/providers/ThemeProvider';
import { useZelmorAuth } from '@/app/providers/ZelmorAuthProvider';
import { noDragStyle, stopMouseDown } from '@/app/frame/windowDrag';
import YoutubeShortsFeed from '@/feeds/shorts/YoutubeShortsFeed';
import TikTokVideoFeed from '@/feeds/tiktok/TikTokVideoFeed';
import LibrarySidebar from '@/library/LibrarySidebar';
import { trackPlayed } from '@/services/community';
import { loadChannelTracks } from '@/player/catalog';
import { FacebookOverlay, FeedShownContext, LocalVideoSurface, useDesktopEmbeds, YouTubeOverlay } from '@/player/embeds';
import { usePlaybackEngine, UnmutePill, type PlaybackEngine } from '@/player/engine';
import { savePlayContext } from '@/player/playContext';
import { toListTrack, type Slide, type Track } from '@/player/track';
import { FEED_KEYFRAMES } from '@/player/feed/animations';
import { FeedSlide } from '@/player/feed/FeedSlide';
import { listSlides } from '@/player/feed/queue';
import { exposeToTests } from '@/player/feed/testHooks';
import { useCoverTheme } from '@/player/feed/useCoverTheme';
import { useFeedQueue } from '@/player/feed/useFeedQueue';
import { useSlideActions } from '@/player/feed/useSlideActions';
import { FeedLoading, FeedSlots, SlideSaveSheet } from '../common/feedView';
import { useLibrarySidebarProps } from '../common/useLibrarySidebar';
import { feedTestState, rememberTrackList, useChannelMeta, useShuffleFlag } from '../common/useScreenBasics';

export type MainView = 'library' | 'shorts' | 'tiktok';

// Props of the slides that are not active stay the same objects, so their
// memoised slides skip the frequent renders of the active one.
const NO_SLIDES: readonly Slide[] = [];
const NO_INDEX = -1;

export default function DesktopPlayer() {
  const { isDark } = useTheme();
  const { isVietnamese } = useLanguage();
  const { user } = useZelmorAuth();
  const userId = user?.uid ?? null;

  const [mainView, setMainView] = useState<MainView>('library');
  const [sidebarCollapsed, setSidebarCollapsed] = useState(false);
  const [drawerOpen, setDrawerOpen] = useState(false);
  const { isShuffle, shuffleRef, toggleShuffle } = useShuffleFlag();

  // The engine comes after the queue, which asks it whether growth is held.
  const engineRef = useRef<PlaybackEngine | null>(null);
  const queue = useFeedQueue({ growthHeld: () => engineRef.current?.inErrorChain() === true });
  const {
    slides,
    activeIndex,
    selectedChannelSlug,
    isLoading,
    isPlaying,
    setIsPlaying,
    playlistName,
    scrollerRef,
    slideElements,
    held,
    slidesRef,
    activeRef,
    selectedRef,
    advance,
    jumpToSlide,
    loadChannel,
    scrollToTop,
    showList,
    setActive,
    setSelected,
    slotRef,
    checkGrowth,
  } = queue;

  const engine = usePlaybackEngine({
    slides,
    activeIndex,
    isPlaying,
    setIsPlaying,
    setActiveIndex: setActive,
    advance,
    isVietnamese,
    scrollerRef,
    trackPlayed,
  });
  engineRef.current = engine;

  // A chain of failures held growth back; once something plays the feed may grow.
  useEffect(() => {
    if (!engine.errorChainActive) checkGrowth();
  }, [engine.errorChainActive, checkGrowth]);

  /** An embed ended: the next direct-audio start fades in, then the feed moves on. */
  const handOver = useCallback(() => {
    engineRef.current?.setFadeInNext(true);
    advance();
  }, [advance]);

  const embeds = useDesktopEmbeds({
    slides,
    activeIndex,
    advance,
    setFadeInNext: engine.setFadeInNext,
    scrollerRef,
    getSlideElement: (index) => slideElements.current[index],
    hidden: mainView !== 'library',
  });
  const { stopEmbeds, loadFacebookUnmuted: loadFacebookPlugin } = embeds;
  const loadFacebookUnmuted = useCallback(
    (slide: Slide) => {
      if (slide.facebookId) loadFacebookPlugin(slide.facebookId, slide.facebookIsReel === true);
    },
    [loadFacebookPlugin],
  );

  const actions = useSlideActions({ slidesRef, activeRef, selectedRef, mounted: queue.mounted, userId, showList });
  const { likedTrackIds, savedTrackIds, toggleLike, openSaveSheet, shareTrack, slideActions } = actions;

  /** The feed takes the main area again. */
  const showFeed = useCallback(() => {
    // The embeds and the TikTok layer start again by themselves once the
    // feed shows; a stopped local video is started here.
    engineRef.current?.resumeInView();
    setMainView('library');
  }, []);

  const openView = useCallback(
    (view: MainView) => {
      if (view === 'library') {
        showFeed();
        return;
      }
      setIsPlaying(false);
      stopEmbeds();
      engineRef.current?.pauseForOtherView();
      setMainView(view);
    },
    [setIsPlaying, showFeed, stopEmbeds],
  );

  const selectChannel = useCallback(
    (slug: string) => {
      if (slug === selectedRef.current) return;
      showFeed();
      engineRef.current?.primeAudioElement();
      stopEmbeds();
      setSelected(slug);
      engineRef.current?.resetPosition();
      savePlayContext({ type: 'channel', slug });
      void loadChannel(slug, true);
    },
    [loadChannel, selectedRef, setSelected, showFeed, stopEmbeds],
  );

  const playTracks = useCallback(
    (tracks: Track[], startIndex = 0, playlistId?: string, listName?: string) => {
      showFeed();
      const { ordered, name } = rememberTrackList(tracks, startIndex, shuffleRef.current, playlistId, listName);
      const first = ordered[0];
      if (first && first.source !== 'youtube' && first.source !== 'facebook') engineRef.current?.primeAudioElement();
      stopEmbeds();
      const firstSlide = listSlides(ordered.slice(0, 1))[0];
      if (firstSlide?.facebookId) loadFacebookUnmuted(firstSlide);
      held.current = true;
      scrollToTop();
      showList(ordered, name);
      setDrawerOpen(false);
    },
    [held, loadFacebookUnmuted, scrollToTop, showFeed, showList, shuffleRef, stopEmbeds],
  );

  const listChannelTracks = useCallback(async (slug: string) => (await loadChannelTracks(slug)).map((track) => toListTrack(track)), []);

  const activeSlide: Slide | undefined = slides[activeIndex];
  const coverThemeIdx = useCoverTheme(activeSlide, activeIndex, slides);

  const togglePlay = useCallback(() => setIsPlaying((playing) => !playing), [setIsPlaying]);

  const metaFor = useChannelMeta(playlistName);
  const openDrawer = useCallback(() => setDrawerOpen(true), []);

  const openShorts = useCallback(() => openView('shorts'), [openView]);
  const openTikTok = useCallback(() => openView('tiktok'), [openView]);
  const sidebarProps = useLibrarySidebarProps({
    isOpen: drawerOpen,
    setOpen: setDrawerOpen,
    selectedChannelSlug,
    onSelectChannel: selectChannel,
    onPlayTracks: playTracks,
    onLoadChannelTracks: listChannelTracks,
    desktopCollapsed: sidebarCollapsed,
    leftOffset: 0,
    topOffset: 72,
    currentTrackId: activeSlide?.id,
    isShuffle,
    onToggleShuffle: toggleShuffle,
    onOpenShorts: openShorts,
    isShortsActive: mainView === 'shorts',
    onOpenTikTok: openTikTok,
    isTikTokActive: mainView === 'tiktok',
  });

  // Browser tests that install the hook read the feed's state, where nothing
  // on screen shows it; inert otherwise. They drive the feed through the
  // sidebar, the cards, a scroll or a track's end.
  const testApi = useRef({
    state: () => ({
      ...feedTestState(queue),
      audioVolume: engineRef.current?.audioEl?.volume,
      audioSrc: engineRef.current?.audioEl?.src,
      audioTime: engineRef.current?.audioEl?.currentTime,
      audioPaused: engineRef.current?.audioEl?.paused,
      // True while a switch or a jump keeps the scroll observer from choosing.
      observerSuppressed: held.current,
    }),
  });
  useEffect(() => exposeToTests(testApi.current), []);

  const videoLayerProps = {
    embeds,
    activeSlide,
    activeIndex,
    scrollerRef,
    isLiked: activeSlide ? likedTrackIds.has(activeSlide.id) : false,
    isSaved: activeSlide ? savedTrackIds.has(activeSlide.id) : false,
    onLike: () => {
      if (activeSlide) toggleLike(activeSlide.id);
    },
    onSave: () => {
      if (activeSlide) openSaveSheet(activeSlide.id);
    },
  };

  return (
    <div className="relative h-full w-full" data-desktop-player="">
      <style>{FEED_KEYFRAMES}</style>

      <FeedShownContext.Provider value={mainView === 'library'}>
        <div
          className={`flex h-full ${sidebarCollapsed ? '' : 'lg:pl-[320px]'}`}
          style={mainView === 'library' ? undefined : { display: 'none' }}
          data-feed=""
        >
          <div
            ref={scrollerRef}
            className="h-full min-w-0 flex-1 snap-y snap-mandatory overflow-y-auto [scrollbar-width:none] [&::-webkit-scrollbar]:hidden"
            data-feed-scroller=""
          >
            {isLoading && slides.length === 0 ? <FeedLoading isVietnamese={isVietnamese} /> : null}
            <FeedSlots
              slides={slides}
              activeIndex={activeIndex}
              slotRef={slotRef}
              renderSlide={(slide, index, active) => (
                <FeedSlide
                  slide={slide}
                  channelMeta={metaFor(slide.channelSlug)}
                  isActive={active}
                  isDark={isDark}
                  isVietnamese={isVietnamese}
                  isLiked={likedTrackIds.has(slide.id)}
                  isSaved={savedTrackIds.has(slide.id)}
                  isPlaying={active && isPlaying}
                  onTogglePlay={togglePlay}
                  volume={engine.volume}
                  onVolumeChange={engine.onVolumeChange}
                  currentTime={active ? engine.currentTime : 0}
                  duration={active ? engine.duration : slide.durationSec}
                  downloadProgress={active ? engine.downloadProgress : undefined}
                  loadFailed={engine.failedTrackIds.has(slide.id)}
                  onLike={slideActions(slide.id).like}
                  onSave={slideActions(slide.id).save}
                  onShare={shareTrack}
                  onMenuOpen={openDrawer}
                  likesCount={0}
                  savesCount={0}
                  slides={active ? slides : NO_SLIDES}
                  activeIndex={active ? activeIndex : NO_INDEX}
                  onJumpToSlide={jumpToSlide}
                  onSeek={engine.onSeek}
                  nearbyTracks={active ? slides.slice(index, index + 3) : NO_SLIDES}
                  coverThemeIdx={active ? coverThemeIdx : undefined}
                  audioEl={active ? engine.visualizerAudioEl : null}
                  audioSrc={active ? engine.audioSrc : undefined}
                  onYouTubeEnded={active ? handOver : undefined}
                />
              )}
            />
          </div>
        </div>
      </FeedShownContext.Provider>

      {mainView === 'library' ? (
        <button
          type="button"
          onClick={() => setSidebarCollapsed((collapsed) => !collapsed)}
          onMouseDown={stopMouseDown}
          title={sidebarCollapsed ? (isVietnamese ? 'Hiện sidebar' : 'Show sidebar') : isVietnamese ? 'Ẩn sidebar' : 'Hide sidebar'}
          className="fixed z-[401] flex h-7 w-7 items-center justify-center rounded-md bg-white/10 text-gray-300 hover:bg-white/20 hover:text-white"
          style={{ ...noDragStyle, top: 76, left: sidebarCollapsed ? 8 : 284 }}
          data-sidebar-toggle=""
        >
          {sidebarCollapsed ? <PanelLeftOpen className="h-4 w-4" /> : <PanelLeftClose className="h-4 w-4" />}
        </button>
      ) : (
        <div
          className="fixed bottom-0 right-0 z-[200]"
          style={{ top: 72, left: sidebarCollapsed ? 0 : 320, background: '#06060f' }}
          data-short-video-panel={mainView}
        >
          <div className="absolute inset-0">
            {mainView === 'shorts' ? <YoutubeShortsFeed /> : null}
            {mainView === 'tiktok' ? (
              <TikTokVideoFeed
                isVietnamese={isVietnamese}
                isDark={isDark}
                playlistOptions={actions.playlists}
                onPlaylistsChanged={() => void actions.refreshPlaylists()}
              />
            ) : null}
          </div>
          {/* As tall as the Shorts feed's language pills, so that it ends above them. */}
          <button
            type="button"
            onClick={() => openView('library')}
            onMouseDown={stopMouseDown}
            className="absolute right-4 z-[60] whitespace-nowrap rounded-full bg-white/10 px-3 py-1 text-xs font-semibold text-white hover:bg-white/20"
            style={{ ...noDragStyle, top: mainView === 'shorts' ? 41 : 16 }}
            data-short-video-close=""
          >
            {`✕ ${isVietnamese ? 'Đóng' : 'Close'}`}
          </button>
        </div>
      )}

      <LibrarySidebar {...sidebarProps} />

      <YouTubeOverlay {...videoLayerProps} />
      <FacebookOverlay {...videoLayerProps} />
      <LocalVideoSurface
        {...videoLayerProps}
        videoRef={engine.videoRef}
        scrollerRect={embeds.scrollerRect}
        localVideoMode={engine.localVideoMode}
        setIsPlaying={setIsPlaying}
        currentTime={engine.currentTime}
        duration={engine.duration}
        onSeek={engine.onSeek}
      />

      <UnmutePill visible={engine.autoplayBlocked} isVietnamese={isVietnamese} onClick={engine.unmute} />

      <SlideSaveSheet actions={actions} isDark={isDark} isVietnamese={isVietnamese} />
    </div>
  );
}
