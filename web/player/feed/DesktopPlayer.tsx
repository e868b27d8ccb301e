'use client';

// The desktop player screen: a vertical snap-scrolling feed of full-height
// slides, exactly one of them active and playing; channels filled from the
// shuffle bag and track lists played from a start index, both grown near the
// end; the main-area switch to the short-video feeds; likes, the save sheet
// and sharing.
//
// Wiring still to come from other parts of the app:
// - the signed-in user (`useZelmorAuth`) triggers `refreshPlaylists`;
// - `YoutubeShortsFeed` / `TikTokVideoFeed` fill the short-video panel.
import { PanelLeftClose, PanelLeftOpen } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useLanguage } from '@/app/providers/LanguageProvider';
import { useTheme } from '@/app/providers/ThemeProvider';
import { noDragStyle, stopMouseDown } from '@/app/frame/windowDrag';
import LibrarySidebar, { type LibrarySidebarProps } from '@/library/LibrarySidebar';
import { loadChannelTracks } from '../catalog';
import { builtinChannels, channelMetaFor } from '../channels';
import { FacebookOverlay, LocalVideoSurface, useDesktopEmbeds, YouTubeOverlay } from '../embeds';
import { usePlaybackEngine, UnmutePill } from '../engine';
import { LIKED_KEY, readLikedIds, readPlayContext, readShuffleFlag, savePlayContext, storeLikedIds, storeShuffleFlag } from '../playContext';
import { takeFromShuffleBag } from '../shuffleBag';
import { readIdList } from '../storage';
import { cachedCoverThemeIndex, coverThemeIndex } from '../themes';
import { PLAYLIST_SLUG, toChannelSlide, toListTrack, type Slide, type Track } from '../track';
import { FEED_KEYFRAMES } from './animations';
import {
  addTrackToPlaylist,
  errorText,
  listPlaylists,
  PLAYLISTS_UPDATED_EVENT,
  savedIdsOf,
  trackForPlaylist,
  withEmbedIds,
  type Playlist,
} from './cloudPlaylists';
import { FeedSlide } from './FeedSlide';
import {
  CHANNEL_FIRST_COUNT,
  GROWTH_COUNT,
  LIST_FIRST_COUNT,
  listSlides,
  needsGrowth,
  nextListTracks,
  nextSlideIndex,
  orderTrackList,
  shareTitle,
  slideKey,
  toggledIds,
} from './queue';
import { SaveToPlaylistSheet } from './SaveToPlaylistSheet';
import { exposeToTests } from './testHooks';

export type MainView = 'library' | 'shorts' | 'tiktok';

const DEFAULT_CHANNEL = 'background-music';
// Props of the slides that are not active stay the same objects, so their
// memoised slides skip the frequent renders of the active one.
const NO_SLIDES: readonly Slide[] = [];
const OBSERVER_THRESHOLD = 0.55;
const SETTLE_MS = 80;

/** The channel the feed starts on: the saved channel, else the default. */
function initialChannelSlug(): string {
  const context = readPlayContext();
  return context?.type === 'channel' ? context.slug : DEFAULT_CHANNEL;
}

export default function DesktopPlayer() {
  const { isDark } = useTheme();
  const { isVietnamese } = useLanguage();

  const [slides, setSlidesState] = useState<Slide[]>([]);
  const [activeIndex, setActiveIndexState] = useState(0);
  const [selectedChannelSlug, setSelectedState] = useState(initialChannelSlug);
  const [isLoading, setIsLoading] = useState(true);
  const [isPlaying, setIsPlaying] = useState(true);
  const [mainView, setMainView] = useState<MainView>('library');
  const [sidebarCollapsed, setSidebarCollapsed] = useState(false);
  const [drawerOpen, setDrawerOpen] = useState(false);
  const [playlistName, setPlaylistName] = useState('');
  const [isShuffle, setIsShuffle] = useState(readShuffleFlag);
  const [playlists, setPlaylists] = useState<Playlist[]>([]);
  const [savedTrackIds, setSavedTrackIds] = useState<Set<string>>(() => new Set());
  const [playlistsLoading, setPlaylistsLoading] = useState(false);
  const [playlistError, setPlaylistError] = useState('');
  const [likedTrackIds, setLikedTrackIds] = useState(readLikedIds);
  const [saveSheetTrackId, setSaveSheetTrackId] = useState<string | null>(null);
  const [coverThemeIdx, setCoverThemeIdx] = useState<number | null>(null);

  // State that is not rendered, and current copies read by handlers and timers.
  const scrollerRef = useRef<HTMLDivElement | null>(null);
  const slideSlots = useRef<(HTMLElement | null)[]>([]);
  const playlistQueue = useRef<Track[]>([]);
  const channelTrackCache = useRef(new Map<string, Track[]>());
  const suppressObserver = useRef(false);
  const growthInFlight = useRef(false);
  const switchedThisSignIn = useRef(false);
  const slidesRef = useRef<Slide[]>([]);
  const activeRef = useRef(0);
  const selectedRef = useRef(selectedChannelSlug);
  const isShuffleRef = useRef(isShuffle);
  isShuffleRef.current = isShuffle;
  const saveSheetRef = useRef(saveSheetTrackId);
  saveSheetRef.current = saveSheetTrackId;
  // Each first channel load takes a number; only the latest may fill the feed.
  const firstLoadSeq = useRef(0);
  // Bumped whenever the slide list is replaced; a growth for an older list is dropped.
  const feedGeneration = useRef(0);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const mounted = useRef(true);

  const later = useCallback((ms: number, run: () => void) => {
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      run();
    }, ms);
    timers.current.add(timer);
  }, []);

  useEffect(() => {
    mounted.current = true;
    const pending = timers.current;
    return () => {
      mounted.current = false;
      for (const timer of pending) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  const setActive = useCallback((index: number) => {
    activeRef.current = index;
    setActiveIndexState(index);
  }, []);

  const setSelected = useCallback((slug: string) => {
    selectedRef.current = slug;
    setSelectedState(slug);
  }, []);

  const replaceSlides = useCallback((list: Slide[]) => {
    feedGeneration.current += 1;
    slidesRef.current = list;
    setSlidesState(list);
  }, []);

  const appendSlides = useCallback((list: Slide[]) => {
    if (list.length === 0) return;
    slidesRef.current = [...slidesRef.current, ...list];
    setSlidesState(slidesRef.current);
  }, []);

  const scrollToTop = useCallback(() => {
    const scroller = scrollerRef.current;
    if (scroller) scroller.scrollTo({ top: 0, behavior: 'instant' });
  }, []);

  const advance = useCallback(() => {
    setIsPlaying(true);
    const count = slidesRef.current.length;
    if (count === 0) return;
    const next = nextSlideIndex(activeRef.current, count);
    const scroller = scrollerRef.current;
    if (scroller) {
      suppressObserver.current = true;
      scroller.scrollTo({ top: next * scroller.clientHeight, behavior: 'instant' });
      later(300, () => {
        suppressObserver.current = false;
      });
    }
    setActive(next);
  }, [later, setActive]);

  const engine = usePlaybackEngine({
    slides,
    activeIndex,
    isPlaying,
    setIsPlaying,
    setActiveIndex: setActive,
    advance,
    isVietnamese,
    scrollerRef,
  });
  const engineRef = useRef(engine);
  engineRef.current = engine;

  /** An embed ended: the next direct-audio start fades in, then the feed moves on. */
  const handOver = useCallback(() => {
    engineRef.current.setFadeInNext(true);
    advance();
  }, [advance]);

  const embeds = useDesktopEmbeds({
    slides,
    activeIndex,
    advance,
    setFadeInNext: engine.setFadeInNext,
    scrollerRef,
    getSlideElement: (index) => slideSlots.current[index],
  });
  const { stopEmbeds, loadFacebookUnmuted: loadFacebookPlugin } = embeds;
  const loadFacebookUnmuted = useCallback(
    (slide: Slide) => {
      if (slide.facebookId) loadFacebookPlugin(slide.facebookId, slide.facebookIsReel === true);
    },
    [loadFacebookPlugin],
  );

  const jumpToSlide = useCallback(
    (index: number) => {
      const scroller = scrollerRef.current;
      if (!scroller) return;
      suppressObserver.current = true;
      setActive(index);
      setIsPlaying(true);
      scroller.scrollTo({ top: index * scroller.clientHeight, behavior: 'instant' });
      later(300, () => {
        suppressObserver.current = false;
      });
    },
    [later, setActive],
  );

  const loadChannel = useCallback(
    async (slug: string, first: boolean) => {
      let seq = 0;
      const generation = feedGeneration.current;
      if (first) {
        seq = ++firstLoadSeq.current;
        setIsLoading(true);
        setActive(0);
        suppressObserver.current = true;
      } else {
        if (growthInFlight.current) return;
        growthInFlight.current = true;
      }
      const endWithoutSlides = () => {
        if (first) {
          setIsLoading(false);
          suppressObserver.current = false;
        } else {
          growthInFlight.current = false;
        }
      };
      try {
        let tracks = channelTrackCache.current.get(slug);
        if (!tracks) {
          tracks = await loadChannelTracks(slug);
          // An empty answer is also the loader's failure: ask again next time.
          if (tracks.length > 0) channelTrackCache.current.set(slug, tracks);
        }
        if (!mounted.current) return;
        if (first && (seq !== firstLoadSeq.current || selectedRef.current !== slug)) {
          // A later selection or a track list took over: this answer is stale.
          // When a list took over, nothing else will end this load's window.
          if (selectedRef.current === PLAYLIST_SLUG) endWithoutSlides();
          return;
        }
        if (!first && generation !== feedGeneration.current) {
          growthInFlight.current = false;
          return;
        }
        const taken = tracks.length > 0 ? takeFromShuffleBag(slug, tracks, first ? CHANNEL_FIRST_COUNT : GROWTH_COUNT) : [];
        if (taken.length === 0) {
          endWithoutSlides();
          return;
        }
        const made = taken.map((track) => toChannelSlide(track, slug));
        if (first) {
          replaceSlides(made);
          setIsLoading(false);
          later(50, () => {
            scrollToTop();
            later(200, () => {
              suppressObserver.current = false;
            });
          });
        } else {
          appendSlides(made);
          growthInFlight.current = false;
        }
      } catch {
        endWithoutSlides();
      }
    },
    [appendSlides, later, replaceSlides, scrollToTop, setActive],
  );

  // Growth: near the end of the feed, a list appends its next tracks and a
  // channel takes five more from its shuffle bag.
  const checkGrowth = useCallback(() => {
    const list = slidesRef.current;
    const active = activeRef.current;
    if (!needsGrowth(active, list.length)) return;
    const activeSlide = list[active];
    if (!activeSlide) return;
    if (activeSlide.channelSlug === PLAYLIST_SLUG) {
      if (growthInFlight.current) return;
      appendSlides(listSlides(nextListTracks(playlistQueue.current, list.length)));
    } else {
      void loadChannel(activeSlide.channelSlug, false);
    }
  }, [appendSlides, loadChannel]);

  useEffect(() => {
    checkGrowth();
  }, [activeIndex, slides.length, checkGrowth]);

  // Active-slide detection: the slide that shows at least 55% of itself for
  // 80 ms becomes active. Rebuilt with every new slide list, so the visible
  // slide is reported again.
  useEffect(() => {
    const scroller = scrollerRef.current;
    if (!scroller || typeof IntersectionObserver === 'undefined') return;
    let settle: ReturnType<typeof setTimeout> | undefined;
    const observer = new IntersectionObserver(
      (entries) => {
        if (suppressObserver.current) return;
        for (const entry of entries) {
          if (!entry.isIntersecting || entry.intersectionRatio < OBSERVER_THRESHOLD) continue;
          const index = slideSlots.current.indexOf(entry.target as HTMLElement);
          if (index < 0) continue;
          if (index !== activeRef.current) {
            clearTimeout(settle);
            settle = setTimeout(() => {
              if (suppressObserver.current) return;
              setActive(index);
              setIsPlaying(true);
            }, SETTLE_MS);
          } else {
            setIsPlaying(true);
            checkGrowth();
          }
        }
      },
      { root: scroller, threshold: OBSERVER_THRESHOLD },
    );
    for (const element of slideSlots.current) if (element) observer.observe(element);
    return () => {
      clearTimeout(settle);
      observer.disconnect();
    };
  }, [slides, checkGrowth, setActive]);

  // One ref callback per slide index, so renders do not detach and re-attach them.
  const slotCallbacks = useRef<((element: HTMLDivElement | null) => void)[]>([]);
  const slotRef = useCallback((index: number) => {
    let callback = slotCallbacks.current[index];
    if (!callback) {
      callback = (element: HTMLDivElement | null) => {
        if (element) {
          slideSlots.current[index] = element;
        } else if (slideSlots.current[index] && !slideSlots.current[index]?.isConnected) {
          slideSlots.current[index] = null;
        }
      };
      slotCallbacks.current[index] = callback;
    }
    return callback;
  }, []);
  // Slots past the end of a shorter list belong to nothing.
  if (slideSlots.current.length > slides.length) slideSlots.current.length = slides.length;

  const openView = useCallback((view: MainView) => {
    if (view !== 'library') {
      setIsPlaying(false);
      stopEmbeds();
      engineRef.current.pauseForOtherView();
    }
    setMainView(view);
  }, [stopEmbeds]);

  const selectChannel = useCallback(
    (slug: string) => {
      if (slug === selectedRef.current) return;
      setMainView('library');
      engineRef.current.primeAudioElement();
      stopEmbeds();
      setSelected(slug);
      engineRef.current.resetPosition();
      savePlayContext({ type: 'channel', slug });
      void loadChannel(slug, true);
    },
    [loadChannel, setSelected, stopEmbeds],
  );

  const showList = useCallback(
    (queue: Track[], name: string) => {
      playlistQueue.current = queue;
      suppressObserver.current = true;
      setPlaylistName(name);
      replaceSlides(listSlides(queue.slice(0, LIST_FIRST_COUNT)));
      setSelected(PLAYLIST_SLUG);
      setActive(0);
      setIsPlaying(true);
      later(80, () => {
        scrollToTop();
        later(200, () => {
          suppressObserver.current = false;
        });
      });
    },
    [later, replaceSlides, scrollToTop, setActive, setSelected],
  );

  const playTracks = useCallback(
    (tracks: Track[], startIndex = 0, playlistId?: string, listName?: string) => {
      setMainView('library');
      const ordered = orderTrackList(tracks, startIndex, isShuffleRef.current);
      const first = ordered[0];
      if (first && first.source !== 'youtube' && first.source !== 'facebook') engineRef.current.primeAudioElement();
      const name = listName || 'Playlist';
      savePlayContext({ type: 'playlist', id: playlistId || 'custom', name, tracks: ordered });
      stopEmbeds();
      const firstSlide = listSlides(ordered.slice(0, 1))[0];
      if (firstSlide?.facebookId) loadFacebookUnmuted(firstSlide);
      suppressObserver.current = true;
      scrollToTop();
      showList(ordered, name);
      setDrawerOpen(false);
    },
    [loadFacebookUnmuted, scrollToTop, showList, stopEmbeds],
  );

  const listChannelTracks = useCallback(async (slug: string) => (await loadChannelTracks(slug)).map(toListTrack), []);

  const refreshPlaylists = useCallback(async () => {
    setPlaylistsLoading(true);
    setPlaylistError('');
    try {
      const list = withEmbedIds(await listPlaylists());
      if (!mounted.current) return;
      setPlaylists(list);
      setSavedTrackIds(savedIdsOf(list));
    } catch (error) {
      if (!mounted.current) return;
      setPlaylistError(errorText(error, 'Failed to load playlists'));
      setPlaylists([]);
      setSavedTrackIds(new Set());
    } finally {
      if (mounted.current) setPlaylistsLoading(false);
    }
  }, []);

  useEffect(() => {
    const onUpdated = () => void refreshPlaylists();
    window.addEventListener(PLAYLISTS_UPDATED_EVENT, onUpdated);
    return () => window.removeEventListener(PLAYLISTS_UPDATED_EVENT, onUpdated);
  }, [refreshPlaylists]);

  // The first cloud playlist takes over the feed once per sign-in.
  useEffect(() => {
    if (switchedThisSignIn.current || playlists.length === 0) return;
    switchedThisSignIn.current = true;
    if (selectedRef.current === PLAYLIST_SLUG) return;
    const first = playlists[0];
    if (!first || first.tracks.length === 0) return;
    savePlayContext({ type: 'playlist', id: first.id, name: first.name, tracks: first.tracks });
    showList(first.tracks, first.name);
  }, [playlists, showList]);

  // Restore the last channel or track list, once.
  const restored = useRef(false);
  useEffect(() => {
    if (restored.current) return;
    restored.current = true;
    const context = readPlayContext();
    if (context?.type === 'playlist' && context.tracks.length > 0) {
      playlistQueue.current = context.tracks;
      replaceSlides(listSlides(context.tracks.slice(0, LIST_FIRST_COUNT)));
      if (context.name) setPlaylistName(context.name);
      setSelected(PLAYLIST_SLUG);
      setIsLoading(false);
      return;
    }
    const slug = context?.type === 'channel' ? context.slug : DEFAULT_CHANNEL;
    setSelected(slug);
    void loadChannel(slug, true);
  }, [loadChannel, replaceSlides, setSelected]);

  // Cover theme of the active slide; an answer for an earlier slide is dropped.
  const activeSlide: Slide | undefined = slides[activeIndex];
  const activeCover = typeof activeSlide?.thumbnailUrl === 'string' ? activeSlide.thumbnailUrl : '';
  useEffect(() => {
    if (activeCover === '') {
      setCoverThemeIdx(null);
      return;
    }
    const cached = cachedCoverThemeIndex(activeCover);
    if (cached !== undefined) {
      setCoverThemeIdx(cached);
      return;
    }
    setCoverThemeIdx(null);
    let current = true;
    void coverThemeIndex(activeCover).then((index) => {
      if (current) setCoverThemeIdx(index);
    });
    return () => {
      current = false;
    };
  }, [activeCover, activeIndex, slides]);

  const toggleLike = useCallback((trackId: string) => {
    const next = toggledIds(readIdList(LIKED_KEY), trackId);
    if (storeLikedIds(next)) setLikedTrackIds(new Set(next));
  }, []);

  const openSaveSheet = useCallback((trackId: string) => {
    setPlaylistError('');
    setSaveSheetTrackId((open) => (open === trackId ? null : trackId));
  }, []);

  const saveTrackToPlaylist = useCallback(
    async (playlistId: string) => {
      const slide = slidesRef.current.find((candidate) => candidate.id === saveSheetRef.current);
      if (!slide) return;
      setPlaylistError('');
      try {
        await addTrackToPlaylist(playlistId, trackForPlaylist(slide));
        await refreshPlaylists();
        if (mounted.current) setSaveSheetTrackId(null);
      } catch (error) {
        if (mounted.current) setPlaylistError(errorText(error, 'Failed to save track'));
      }
    },
    [refreshPlaylists],
  );

  const shareTrack = useCallback(() => {
    const track = slidesRef.current[activeRef.current];
    if (!track) return;
    const url = window.location.href;
    try {
      if (typeof navigator.share === 'function') {
        navigator.share({ title: shareTitle(track), url }).catch(() => undefined);
      } else {
        navigator.clipboard?.writeText(url).catch(() => undefined);
      }
    } catch {
      // Sharing is best effort; nothing is shown.
    }
  }, []);

  const toggleShuffle = useCallback(() => {
    const next = !isShuffleRef.current;
    isShuffleRef.current = next;
    storeShuffleFlag(next);
    setIsShuffle(next);
  }, []);

  const togglePlay = useCallback(() => setIsPlaying((playing) => !playing), []);

  // One meta object per channel and one pair of handlers per track id.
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
  const actionCache = useRef(new Map<string, { like: () => void; save: () => void }>());
  const slideActions = useCallback(
    (trackId: string) => {
      let actions = actionCache.current.get(trackId);
      if (!actions) {
        actions = { like: () => toggleLike(trackId), save: () => openSaveSheet(trackId) };
        actionCache.current.set(trackId, actions);
      }
      return actions;
    },
    [toggleLike, openSaveSheet],
  );
  const openDrawer = useCallback(() => setDrawerOpen(true), []);

  const sidebarProps: LibrarySidebarProps = useMemo(
    () => ({
      isOpen: drawerOpen,
      onClose: () => setDrawerOpen(false),
      channels: builtinChannels.map(({ slug, name, label, accent }) => ({ slug, name, label, accent })),
      selectedChannelSlug,
      onSelectChannel: selectChannel,
      onPlayTracks: playTracks,
      onLoadChannelTracks: listChannelTracks,
      isDark,
      isVietnamese,
      desktopPinned: true,
      desktopCollapsed: sidebarCollapsed,
      leftOffset: 0,
      topOffset: 72,
      currentTrackId: activeSlide?.id,
      isShuffle,
      onToggleShuffle: toggleShuffle,
      onOpenShorts: () => openView('shorts'),
      isShortsActive: mainView === 'shorts',
      onOpenTikTok: () => openView('tiktok'),
      isTikTokActive: mainView === 'tiktok',
    }),
    [drawerOpen, selectedChannelSlug, selectChannel, playTracks, listChannelTracks, isDark, isVietnamese, sidebarCollapsed, activeSlide?.id, isShuffle, toggleShuffle, openView, mainView],
  );

  // Tests drive the handlers that the sidebar will call; inert otherwise.
  const testApi = useRef({
    sidebarProps,
    playTracks,
    selectChannel,
    advance,
    jumpToSlide,
    openView,
    state: () => ({
      activeIndex: activeRef.current,
      selectedChannelSlug: selectedRef.current,
      slideIds: slidesRef.current.map((slide) => slide.id),
      channelSlugs: slidesRef.current.map((slide) => slide.channelSlug),
      audioVolume: engineRef.current.audioEl?.volume,
      audioSrc: engineRef.current.audioEl?.src,
      audioTime: engineRef.current.audioEl?.currentTime,
      audioPaused: engineRef.current.audioEl?.paused,
      // True while a switch or a jump keeps the scroll observer from choosing.
      observerSuppressed: suppressObserver.current,
    }),
  });
  Object.assign(testApi.current, { sidebarProps, playTracks, selectChannel, advance, jumpToSlide, openView });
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
          {isLoading && slides.length === 0 ? (
            <div className="flex h-full flex-col items-center justify-center gap-4 text-gray-400" data-feed-loading="">
              <div className="h-14 w-14 animate-spin rounded-full border-4 border-white/10 border-t-indigo-500" />
              <p className="text-sm">{isVietnamese ? 'Đang tải nhạc…' : 'Loading music…'}</p>
            </div>
          ) : null}
          {slides.map((slide, index) => {
            const active = index === activeIndex;
            return (
              <div
                key={slideKey(slide, index)}
                ref={slotRef(index)}
                className="h-full w-full shrink-0 snap-start"
                data-slide-index={index}
                data-active={active ? 'true' : undefined}
              >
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
                  onLike={slideActions(slide.id).like}
                  onSave={slideActions(slide.id).save}
                  onShare={shareTrack}
                  onMenuOpen={openDrawer}
                  likesCount={0}
                  savesCount={0}
                  slides={active ? slides : NO_SLIDES}
                  activeIndex={activeIndex}
                  onJumpToSlide={jumpToSlide}
                  onSeek={engine.onSeek}
                  nearbyTracks={active ? slides.slice(index, index + 3) : NO_SLIDES}
                  coverThemeIdx={active ? coverThemeIdx : undefined}
                  audioEl={active ? engine.visualizerAudioEl : null}
                  audioSrc={active ? engine.audioSrc : undefined}
                  onYouTubeEnded={active ? handOver : undefined}
                />
              </div>
            );
          })}
        </div>
      </div>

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
          <button
            type="button"
            onClick={() => openView('library')}
            onMouseDown={stopMouseDown}
            className="absolute right-4 z-[60] rounded-full bg-white/10 px-3 py-1.5 text-sm text-white hover:bg-white/20"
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

      {saveSheetTrackId !== null ? (
        <SaveToPlaylistSheet
          playlists={playlists}
          playlistsLoading={playlistsLoading}
          playlistError={playlistError}
          isDark={isDark}
          isVietnamese={isVietnamese}
          onPick={(playlistId) => void saveTrackToPlaylist(playlistId)}
          onClose={() => setSaveSheetTrackId(null)}
        />
      ) : null}
    </div>
  );
}
