'use client';

import { Bookmark, BookmarkCheck, Heart, Share2 } from 'lucide-react';
import type { ReactNode } from 'react';
import { compactCount } from './queue';

export interface ActionColumnProps {
  trackId: string;
  likesCount: number;
  savesCount: number;
  isLiked: boolean;
  isSaved: boolean;
  onLike: () => void;
  onSave: () => void;
  onShare: () => void;
  isDark: boolean;
}

function ActionButton({
  label,
  title,
  circle,
  onClick,
  children,
  testId,
}: {
  label: string;
  title: string;
  circle: string;
  onClick: () => void;
  children: ReactNode;
  testId: string;
}) {
  return (
    <div className="flex flex-col items-center gap-1">
      <button
        type="button"
        title={title}
        aria-label={title}
        onClick={onClick}
        data-action={testId}
        className={`flex h-12 w-12 items-center justify-center rounded-full transition-colors ${circle}`}
      >
        {children}
      </button>
      <span className="text-[11px] font-medium text-gray-300" data-action-label={testId}>
        {label}
      </span>
    </div>
  );
}

/** Like, save and share beside the card on wide windows. */
export function ActionColumn({ trackId, likesCount, savesCount, isLiked, isSaved, onLike, onSave, onShare, isDark }: ActionColumnProps) {
  const plain = isDark ? 'bg-white/10 text-white hover:bg-white/20' : 'bg-black/5 text-gray-800 hover:bg-black/10';
  return (
    <div className="hidden shrink-0 flex-col items-center gap-5 pb-10 md:flex" data-action-column={trackId}>
      <ActionButton
        testId="like"
        title="Like"
        label={compactCount(isLiked ? likesCount + 1 : likesCount)}
        circle={isLiked ? 'bg-red-500/20 text-red-500' : plain}
        onClick={onLike}
      >
        <Heart className="h-6 w-6" fill={isLiked ? 'currentColor' : 'none'} />
      </ActionButton>
      <ActionButton
        testId="save"
        title="Save"
        label={compactCount(isSaved ? savesCount + 1 : savesCount)}
        circle={isSaved ? 'bg-yellow-400/20 text-yellow-400' : plain}
        onClick={onSave}
      >
        {isSaved ? <BookmarkCheck className="h-6 w-6" /> : <Bookmark className="h-6 w-6" />}
      </ActionButton>
      <ActionButton testId="share" title="Share" label="Share" circle={plain} onClick={onShare}>
        <Share2 className="h-6 w-6" />
      </ActionButton>
    </div>
  );
}
