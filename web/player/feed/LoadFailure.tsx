'use client';
// A list of the user's cloud playlists that could not be loaded: the failure's
// text and a Retry, so that a failed load never reads as an empty library.
// The save sheet, the Playlist tab and the Add-to-Playlist dialog show it.
import { RotateCw } from 'lucide-react';

export interface LoadFailureProps {
  text: string;
  isVietnamese: boolean;
  onRetry: () => void;
}

export function LoadFailure({ text, isVietnamese, onRetry }: LoadFailureProps) {
  return (
    <div
      className="flex items-center gap-2 rounded-lg border border-rose-500/30 bg-rose-500/10 px-3 py-2 text-xs text-rose-300"
      role="alert"
      data-load-failure=""
    >
      <p className="min-w-0 flex-1 break-words" data-load-failure-text="">
        {text}
      </p>
      <button
        type="button"
        className="flex shrink-0 items-center gap-1 rounded-full bg-white/10 px-2.5 py-1 font-semibold text-white hover:bg-white/20"
        onClick={onRetry}
        data-load-retry=""
      >
        <RotateCw className="h-3 w-3" aria-hidden />
        {isVietnamese ? 'Thử lại' : 'Retry'}
      </button>
    </div>
  );
}
