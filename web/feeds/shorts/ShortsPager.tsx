'use client';

// The Shorts slides and the one YouTube embed that moves with the active
// slide, switching videos by message instead of being rebuilt.
import { Bookmark, BookmarkCheck, ChevronDown, ChevronUp, ExternalLink, Volume2, VolumeX } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import type { TrendingItem } from '@/services/ai';
import { postCommand } from '@/player/embeds/youtube';
import { settings } from '@/settings';
import { LOAD_AHEAD } from './shortsPaging';
import { commandMessage, isEndMessage, LISTENING_MESSAGE, shortsEmbedUrl, watchPageUrl } from './shortsModel';
import { ShortsSkeleton, ShortsSlide } from './ShortsSlide';

/** One mute choice for the whole page: muted when the page loads. */
export const shortsMuted = { current: true };

export interface ShortsPagerProps {
  items: TrendingItem[];
  loading: boolean;
  loadingMore: boolean;
  onLoadMore: () => void;
  onVideoWatched: (youtubeId: string) => void;
  onSave: (item: TrendingItem) => void;
  savedIds: ReadonlySet<string>;
}

const EMBED_ALLOW = 'autoplay; fullscreen; encrypted-media; picture-in-picture';

export function ShortsPager({ items, loading, loadingMore, onLoadMore, onVideoWatched, onSave, savedIds }: ShortsPagerProps) {
  const [activeIndex, setActiveIndex] = useState(0);
  const [muted, setMuted] = useState(shortsMuted.current);
  const scrollerRef = useRef<HTMLDivElement | null>(null);
  const frameRef = useRef<HTMLIFrameElement | null>(null);
  const embedLoaded = useRef(false);
  const activeRef = useRef(0);
  activeRef.current = activeIndex;
  const mutedRef = useRef(muted);
  mutedRef.current = muted;
  const itemsRef = useRef(items);
  itemsRef.current = items;

  // Addressed to the embed host's origin, like the feed's own embed: nothing
  // reaches a page the frame may have been navigated to.
  const post = useCallback((message: string) => postCommand(frameRef.current, message), []);
  const command = useCallback((func: string, args: readonly unknown[] = []) => post(commandMessage(func, args)), [post]);
  const applyMute = useCallback(() => command(mutedRef.current ? 'mute' : 'unMute'), [command]);

  const firstId = items[0]?.youtube_id;
  const activeId = items[activeIndex]?.youtube_id;
  // The embed is built once, for the first video; later videos are loaded into it.
  const [embedSrc, setEmbedSrc] = useState<string | null>(null);
  useEffect(() => {
    if (firstId && embedSrc === null) setEmbedSrc(shortsEmbedUrl(settings.youtubeEmbedHost, firstId, window.location.origin));
  }, [firstId, embedSrc]);

  // Each item that becomes active is watched and, once the embed is up, loaded.
  useEffect(() => {
    if (!activeId) return;
    onVideoWatched(activeId);
    if (embedLoaded.current) {
      command('loadVideoById', [activeId, 0]);
      applyMute();
    }
  }, [activeId, onVideoWatched, command, applyMute]);

  // Near the end of the list the next page is asked for.
  useEffect(() => {
    if (!loading && !loadingMore && items.length > 0 && activeIndex >= items.length - LOAD_AHEAD) onLoadMore();
  }, [loading, loadingMore, items.length, activeIndex, onLoadMore]);

  const onEmbedLoad = useCallback(() => {
    embedLoaded.current = true;
    post(LISTENING_MESSAGE);
    const id = itemsRef.current[activeRef.current]?.youtube_id;
    if (id) command('loadVideoById', [id, 0]);
    else command('playVideo');
    applyMute();
  }, [post, command, applyMute]);

  const scrollToSlide = useCallback((index: number, behavior: ScrollBehavior = 'auto') => {
    const scroller = scrollerRef.current;
    if (!scroller || index < 0 || index >= itemsRef.current.length) return;
    scroller.scrollTo({ top: index * scroller.clientHeight, behavior });
  }, []);

  // The end of a video brings the next slide into view.
  useEffect(() => {
    const onMessage = (event: MessageEvent) => {
      const frame = frameRef.current;
      if (!frame || event.source !== frame.contentWindow) return;
      if (isEndMessage(event.data)) scrollToSlide(activeRef.current + 1, 'smooth');
    };
    window.addEventListener('message', onMessage);
    return () => window.removeEventListener('message', onMessage);
  }, [scrollToSlide]);

  // One slide per wheel event, in its direction.
  const pagerRef = useRef<HTMLDivElement | null>(null);
  useEffect(() => {
    const pager = pagerRef.current;
    if (!pager) return;
    const onWheel = (event: WheelEvent) => {
      event.preventDefault();
      if (event.deltaY === 0) return;
      scrollToSlide(activeRef.current + (event.deltaY > 0 ? 1 : -1));
    };
    pager.addEventListener('wheel', onWheel, { passive: false });
    return () => pager.removeEventListener('wheel', onWheel);
  }, [scrollToSlide]);

  const onScroll = useCallback(() => {
    const scroller = scrollerRef.current;
    if (!scroller || scroller.clientHeight === 0) return;
    const index = Math.round(scroller.scrollTop / scroller.clientHeight);
    if (index !== activeRef.current && index >= 0 && index < itemsRef.current.length) setActiveIndex(index);
  }, []);

  const toggleMute = useCallback(() => {
    const next = !mutedRef.current;
    shortsMuted.current = next;
    mutedRef.current = next;
    setMuted(next);
    if (embedLoaded.current) applyMute();
  }, [applyMute]);

  const active = items[activeIndex];
  const showEmbed = !loading && items.length > 0 && embedSrc !== null;

  return (
    <div ref={pagerRef} className="relative h-full w-full bg-black" data-shorts-pager="">
      <div
        ref={scrollerRef}
        onScroll={onScroll}
        onTouchEnd={() => command('playVideo')}
        className="relative h-full w-full snap-y snap-mandatory overflow-y-auto [scrollbar-width:none] [&::-webkit-scrollbar]:hidden"
        data-shorts-scroller=""
      >
        {loading ? (
          <ShortsSkeleton />
        ) : items.length === 0 ? (
          <div className="flex h-full flex-col items-center justify-center gap-3 text-gray-400" data-shorts-empty="">
            <span className="text-5xl">{'\u{1F4ED}'}</span>
            <p className="text-sm">Không có nội dung. Thử lại nhé.</p>
          </div>
        ) : (
          <>
            {items.map((item, index) => (
              <ShortsSlide key={`${item.youtube_id}-${index}`} item={item} index={index} />
            ))}
            {loadingMore ? <ShortsSkeleton /> : null}
          </>
        )}
        {showEmbed ? (
          <div className="absolute inset-x-0 z-10 h-full" style={{ top: `${activeIndex * 100}%` }} data-shorts-embed-layer="">
            <iframe
              ref={frameRef}
              src={embedSrc}
              title="YouTube video"
              allow={EMBED_ALLOW}
              allowFullScreen
              onLoad={onEmbedLoad}
              className="h-full w-full border-0"
            />
          </div>
        ) : null}
        {active && !loading ? (
          <div
            className="absolute z-30 flex flex-col items-center gap-3"
            style={{ top: `calc(${(activeIndex + 1) * 100}% - 112px)`, right: 12, transform: 'translateY(-100%)' }}
            data-shorts-actions=""
          >
            <button
              type="button"
              aria-label={savedIds.has(active.youtube_id) ? 'Saved' : 'Save'}
              onClick={() => onSave(active)}
              className={`flex h-11 w-11 items-center justify-center rounded-full text-white backdrop-blur ${savedIds.has(active.youtube_id) ? 'bg-purple-600' : 'bg-black/50'}`}
            >
              {savedIds.has(active.youtube_id) ? <BookmarkCheck className="h-5 w-5" fill="currentColor" /> : <Bookmark className="h-5 w-5" />}
            </button>
            <a
              href={watchPageUrl(active)}
              target="_blank"
              rel="noopener noreferrer"
              aria-label="Open in YouTube"
              className="flex h-11 w-11 items-center justify-center rounded-full bg-black/50 text-white backdrop-blur"
            >
              <ExternalLink className="h-5 w-5" />
            </a>
            <button
              type="button"
              aria-label={muted ? 'Unmute' : 'Mute'}
              onClick={toggleMute}
              className="flex h-11 w-11 items-center justify-center rounded-full bg-black/50 text-white backdrop-blur"
            >
              {muted ? <VolumeX className="h-5 w-5" /> : <Volume2 className="h-5 w-5" />}
            </button>
          </div>
        ) : null}
      </div>

      {items.length > 0 && !loading ? (
        <div className="absolute right-4 top-1/2 z-40 hidden -translate-y-1/2 flex-col gap-3 lg:flex">
          <button
            type="button"
            aria-label="Previous video"
            disabled={activeIndex === 0}
            onClick={() => scrollToSlide(activeIndex - 1)}
            className="flex h-11 w-11 items-center justify-center rounded-full bg-white/10 text-white hover:bg-white/20 disabled:opacity-30"
          >
            <ChevronUp className="h-6 w-6" />
          </button>
          <button
            type="button"
            aria-label="Next video"
            disabled={activeIndex >= items.length - 1}
            onClick={() => scrollToSlide(activeIndex + 1)}
            className="flex h-11 w-11 items-center justify-center rounded-full bg-white/10 text-white hover:bg-white/20 disabled:opacity-30"
          >
            <ChevronDown className="h-6 w-6" />
          </button>
        </div>
      ) : null}
    </div>
  );
}
