'use client';
// The Search tab: YouTube search through the AI service. A chosen row plays
// at once or goes into a cloud playlist. Titles, artists and errors from the
// service are shown as text, thumbnails only as image sources.
import { Check, Loader2, Play, Plus, Search } from 'lucide-react';
import { memo, type KeyboardEvent } from 'react';
import { readText } from '@/player/answers';
import { formatElapsed as formatDuration } from '@/player/feed/queue';
import type { YoutubeSearchItem } from '@/services/ai';
import { INDIGO_GRADIENT } from '../frame/FrameParts';
import { YoutubeIcon } from '../frame/icons';
import type { SearchTabState } from './useSearchTabs';

interface SearchTabProps {
  state: SearchTabState;
  savedVideos: ReadonlySet<string>;
  isVietnamese: boolean;
}

/** Enter that is not finishing an input method's composition (Vietnamese is typed through one). */
export function isEnter(event: KeyboardEvent): boolean {
  return event.key === 'Enter' && !event.nativeEvent.isComposing;
}

export function SearchTab({ state, savedVideos, isVietnamese }: SearchTabProps) {
  const { query, results, searching, error, selectedId } = state;
  const blank = query.trim() === '';

  let list;
  if (searching) {
    list = (
      <div className="flex flex-col items-center gap-2 py-10 text-white/60" data-search-status="searching">
        <Loader2 className="h-6 w-6 animate-spin text-red-500" aria-hidden />
        <p className="text-xs">{isVietnamese ? 'Đang tìm kiếm…' : 'Searching YouTube…'}</p>
      </div>
    );
  } else if (results.length > 0) {
    list = (
      <div className="space-y-1.5" role="listbox" data-search-results="">
        {results.map((item, index) => (
          <ResultRow
            key={`${item.youtube_id}-${index}`}
            item={item}
            selected={item.youtube_id === selectedId}
            saved={savedVideos.has(item.youtube_id)}
            isVietnamese={isVietnamese}
            onToggle={state.toggleSelected}
            onPlay={state.playSearchResult}
            onAdd={state.openAddDialogForSearchResult}
          />
        ))}
      </div>
    );
  } else if (error !== '') {
    list = null;
  } else if (query !== '') {
    list = (
      <div className="flex flex-col items-center gap-2 py-10 text-center text-white/50" data-search-status="none">
        <YoutubeIcon className="h-8 w-8 text-white/25" />
        <p className="text-xs">{isVietnamese ? 'Không tìm thấy kết quả' : 'No results found'}</p>
      </div>
    );
  } else {
    list = (
      <div className="flex flex-col items-center gap-2 px-4 py-10 text-center" data-search-status="hint">
        <YoutubeIcon className="h-10 w-10 text-red-500" />
        <p className="text-sm font-semibold text-white">{isVietnamese ? 'Tìm kiếm trên YouTube' : 'Search YouTube'}</p>
        <p className="text-xs text-white/50">
          {isVietnamese ? 'Tìm bài hát bất kỳ, chọn và thêm vào playlist hoặc phát ngay' : 'Search any song, select it and play or add to playlist'}
        </p>
      </div>
    );
  }

  return (
    <div className="space-y-3 px-3 pb-4 pt-1" data-tab-view="search">
      <div className="flex gap-2">
        <div className="relative min-w-0 flex-1">
          <YoutubeIcon className="pointer-events-none absolute left-2.5 top-1/2 h-4 w-4 -translate-y-1/2 text-red-500" />
          <input
            type="text"
            value={query}
            placeholder={isVietnamese ? 'Tìm bài hát trên YouTube…' : 'Search YouTube…'}
            className="w-full rounded-xl border border-white/10 bg-white/5 py-2 pl-8 pr-3 text-sm text-white placeholder-white/35 outline-none focus:border-indigo-400/60"
            onChange={(event) => state.setQuery(event.target.value)}
            onKeyDown={(event) => {
              if (isEnter(event)) void state.runSearch();
            }}
            data-search-query=""
          />
        </div>
        <button
          type="button"
          aria-label={isVietnamese ? 'Tìm' : 'Search'}
          className="flex w-10 shrink-0 items-center justify-center rounded-xl text-white disabled:opacity-40"
          style={{ background: INDIGO_GRADIENT }}
          disabled={searching || blank}
          onClick={() => void state.runSearch()}
          data-search-run=""
        >
          {searching ? <Loader2 className="h-4 w-4 animate-spin" aria-hidden /> : <Search className="h-4 w-4" aria-hidden />}
        </button>
      </div>
      {error !== '' ? (
        <div className="rounded-xl border border-amber-400/30 bg-amber-500/10 px-3 py-2 text-xs text-amber-200" role="alert" data-search-error="">
          <p>
            {'⚠️ '}
            <strong>{isVietnamese ? 'Tìm kiếm thất bại' : 'Search failed'}</strong>
          </p>
          <p className="mt-0.5 break-words text-amber-100/80" data-search-error-text="">
            {error}
          </p>
        </div>
      ) : null}
      {list}
    </div>
  );
}

interface ResultRowProps {
  item: YoutubeSearchItem;
  selected: boolean;
  saved: boolean;
  isVietnamese: boolean;
  onToggle: (videoId: string) => void;
  onPlay: (item: YoutubeSearchItem) => void;
  onAdd: (item: YoutubeSearchItem) => void;
}

const ResultRow = memo(function ResultRow({ item, selected, saved, isVietnamese, onToggle, onPlay, onAdd }: ResultRowProps) {
  const thumbnail = readText(item.thumbnail);
  const duration = formatDuration(typeof item.duration_sec === 'number' ? item.duration_sec : 0);
  return (
    <div
      role="option"
      aria-selected={selected}
      tabIndex={0}
      className={`cursor-pointer rounded-xl px-2 py-2 transition-colors ${selected ? 'bg-white/15 shadow-lg shadow-black/30' : 'hover:bg-white/5'}`}
      onClick={() => onToggle(item.youtube_id)}
      onKeyDown={(event) => {
        if (event.target === event.currentTarget && (event.key === 'Enter' || event.key === ' ')) {
          event.preventDefault();
          onToggle(item.youtube_id);
        }
      }}
      data-search-row={item.youtube_id}
      data-selected={selected ? 'true' : undefined}
    >
      <div className="flex items-center gap-2.5">
        <div className="relative h-10 w-16 shrink-0 overflow-hidden rounded-md bg-white/5">
          {thumbnail !== '' ? <img src={thumbnail} alt="" className="h-full w-full object-cover" /> : null}
          <Play className="absolute inset-0 m-auto h-3.5 w-3.5 fill-white text-white drop-shadow" aria-hidden />
        </div>
        <div className="min-w-0 flex-1">
          <p className="line-clamp-2 text-xs font-medium text-white" data-search-title="">
            {readText(item.title)}
          </p>
          <p className="truncate text-[10px] text-white/45" data-search-meta="">
            {`${readText(item.artist)} · ${duration}`}
          </p>
        </div>
        <span
          className={`flex h-4 w-4 shrink-0 items-center justify-center rounded-full border ${selected ? 'border-indigo-500 bg-indigo-500' : 'border-white/30'}`}
          aria-hidden
        >
          {selected ? <span className="h-1.5 w-1.5 rounded-full bg-white" /> : null}
        </span>
      </div>
      {selected ? (
        <div className="mt-2 flex gap-2" onClick={(event) => event.stopPropagation()} onKeyDown={(event) => event.stopPropagation()}>
          <button
            type="button"
            aria-label={isVietnamese ? 'Phát ngay' : 'Play now'}
            className="flex h-8 w-10 shrink-0 items-center justify-center rounded-lg text-white"
            style={{ background: INDIGO_GRADIENT }}
            onClick={() => onPlay(item)}
            data-search-play=""
          >
            <Play className="h-4 w-4 fill-white" aria-hidden />
          </button>
          {saved ? (
            <button
              type="button"
              disabled
              className="flex h-8 flex-1 items-center justify-center gap-1.5 rounded-lg bg-emerald-500/15 text-xs font-semibold text-emerald-400"
              data-search-add="added"
            >
              <Check className="h-3.5 w-3.5" aria-hidden />
              {isVietnamese ? 'Đã thêm rồi' : 'Added'}
            </button>
          ) : (
            <button
              type="button"
              className="flex h-8 flex-1 items-center justify-center gap-1.5 rounded-lg bg-white/10 text-xs font-semibold text-white hover:bg-white/15"
              onClick={() => onAdd(item)}
              data-search-add=""
            >
              <Plus className="h-3.5 w-3.5" aria-hidden />
              {isVietnamese ? 'Thêm vào playlist' : 'Add to playlist'}
            </button>
          )}
        </div>
      ) : null}
    </div>
  );
});
