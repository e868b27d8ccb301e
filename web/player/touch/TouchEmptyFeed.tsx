'use client';

// What the touch feed shows when it has no slide to show: its channel's
// catalog could not be loaded (offline, a failed answer) or holds no track.
// The menu button stays, so the library can still be opened, and Retry asks
// for the channel again.
import { RefreshCw } from 'lucide-react';
import { TouchMenuButton } from './TouchSlide';

interface TouchEmptyFeedProps {
  isVietnamese: boolean;
  onMenu: () => void;
  /** Absent when there is nothing to ask again (an empty track list). */
  onRetry?: () => void;
}

export function TouchEmptyFeed({ isVietnamese, onMenu, onRetry }: TouchEmptyFeedProps) {
  return (
    <div className="relative flex h-full w-full flex-col items-center justify-center gap-4 px-8 text-center" data-feed-empty="">
      <TouchMenuButton onClick={onMenu} />
      <p className="text-sm text-gray-300">
        {isVietnamese ? 'Không tải được nhạc. Kiểm tra kết nối rồi thử lại.' : "Couldn't load any music. Check your connection and try again."}
      </p>
      {onRetry ? (
        <button
          type="button"
          onClick={onRetry}
          className="flex items-center gap-2 rounded-full bg-indigo-600 px-5 py-2 text-sm font-semibold text-white active:bg-indigo-500"
          data-feed-retry=""
        >
          <RefreshCw className="h-4 w-4" aria-hidden />
          {isVietnamese ? 'Thử lại' : 'Retry'}
        </button>
      ) : null}
    </div>
  );
}
