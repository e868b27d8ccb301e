'use client';

import type { TrendingItem } from '@/services/ai';
import { settings } from '@/settings';
import { formatViewCount, thumbnailUrl } from './shortsModel';

/** One trending video: its thumbnail and a band with title, channel, tag and views. */
export function ShortsSlide({ item, index }: { item: TrendingItem; index: number }) {
  const views = formatViewCount(item.view_count);
  return (
    <div className="relative h-full w-full shrink-0 snap-start bg-black" data-shorts-slide={index}>
      <img
        src={thumbnailUrl(settings.youtubeThumbnailHost, item.youtube_id)}
        alt={item.title}
        loading="lazy"
        className="absolute inset-0 h-full w-full object-cover"
      />
      <div
        className="pointer-events-none absolute inset-x-0 bottom-0 z-20 px-4 pb-6 pt-16 text-white"
        style={{ background: 'linear-gradient(to top, rgba(0,0,0,0.9) 0%, rgba(0,0,0,0.55) 60%, transparent 100%)' }}
      >
        <p className="line-clamp-2 text-sm font-bold" data-shorts-title="">
          {item.title}
        </p>
        <p className="mt-0.5 truncate text-xs text-white/70">{item.channel}</p>
        <div className="mt-1 flex gap-3 text-xs text-white/60">
          {item.source_tag ? <span>#{item.source_tag}</span> : null}
          {views !== '' ? <span data-shorts-views="">{`${views} views`}</span> : null}
        </div>
      </div>
    </div>
  );
}

/** A grey stand-in slide while a page loads. */
export function ShortsSkeleton() {
  return (
    <div className="relative flex h-full w-full shrink-0 snap-start items-center justify-center bg-gray-800" data-shorts-skeleton="">
      <div className="h-16 w-16 animate-pulse rounded-full bg-gray-600" />
      <div className="absolute bottom-8 left-4 right-16 space-y-2">
        <div className="h-3 w-3/4 animate-pulse rounded bg-gray-600" />
        <div className="h-3 w-1/2 animate-pulse rounded bg-gray-600" />
      </div>
    </div>
  );
}
