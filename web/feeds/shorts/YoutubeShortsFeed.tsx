'use client';

// A full-height feed of trending YouTube videos in a chosen content language,
// the ones seen in that language left out, with local bookmarks.
import { useCallback, useEffect, useState, useSyncExternalStore } from 'react';
import type { TrendingItem } from '@/services/ai';
import { ShortsPager } from './ShortsPager';
import { ShortsPaging } from './shortsPaging';
import { readSavedIds, toggleSaved, type ShortsLanguage } from './shortsModel';

const LANGUAGES: { language: ShortsLanguage; label: string }[] = [
  { language: 'vi', label: 'Vietnamese' },
  { language: 'en', label: 'English' },
];

export default function YoutubeShortsFeed() {
  const [paging] = useState(() => new ShortsPaging());
  const { language, items, loading, loadingMore } = useSyncExternalStore(paging.subscribe, paging.getSnapshot, paging.getSnapshot);
  const [savedIds, setSavedIds] = useState<ReadonlySet<string>>(() => new Set());

  useEffect(() => {
    setSavedIds(readSavedIds());
    paging.start('vi');
    return () => paging.dispose();
  }, [paging]);

  const onSave = useCallback((item: TrendingItem) => setSavedIds((saved) => toggleSaved(saved, item.youtube_id)), []);

  return (
    <div className="relative h-full w-full bg-black" data-shorts-feed={language}>
      <div className="absolute z-50 flex gap-2" style={{ top: 70, right: 16 }}>
        {LANGUAGES.map((entry) => (
          <button
            key={entry.language}
            type="button"
            onClick={() => {
              if (entry.language !== language) paging.start(entry.language);
            }}
            className={`rounded-full px-3 py-1 text-xs font-semibold ${entry.language === language ? 'bg-red-600 text-white' : 'bg-white/10 text-white/70 hover:bg-white/20'}`}
            data-shorts-language={entry.language}
            aria-pressed={entry.language === language}
          >
            {entry.label}
          </button>
        ))}
      </div>
      <ShortsPager
        key={language}
        items={items}
        loading={loading}
        loadingMore={loadingMore}
        onLoadMore={paging.loadMore}
        onVideoWatched={paging.watched}
        onSave={onSave}
        savedIds={savedIds}
      />
    </div>
  );
}
