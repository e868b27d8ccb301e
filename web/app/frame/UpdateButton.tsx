'use client';

import type { ReactNode } from 'react';
import { Download, RefreshCw } from 'lucide-react';
import { noDragStyle, stopMouseDown } from './windowDrag';

export type UpdateStatus = 'checking' | 'available' | 'upToDate';

interface UpdateButtonProps {
  status: UpdateStatus;
  version: string;
  installing: boolean;
  isVietnamese: boolean;
  onInstall: () => void;
}

/** The title bar's update button; hidden while the check is running. */
export function UpdateButton({ status, version, installing, isVietnamese, onInstall }: UpdateButtonProps) {
  if (status === 'checking') return null;
  const title =
    status === 'available'
      ? `Click to upgrade to v${version}`
      : isVietnamese
        ? 'Đang dùng bản mới nhất'
        : 'Already up to date';
  const base = 'flex shrink-0 items-center gap-1 whitespace-nowrap rounded-full px-2 py-1 text-xs font-semibold transition-colors sm:px-2.5';

  let look: string;
  let content: ReactNode;
  if (installing) {
    look = 'bg-emerald-600/60 text-white cursor-default';
    content = (
      <>
        <RefreshCw className="h-3 w-3 animate-spin" aria-hidden />
        {isVietnamese ? 'Đang cài...' : 'Updating...'}
      </>
    );
  } else if (status === 'available') {
    look = 'bg-emerald-600 hover:bg-emerald-500 text-white cursor-pointer';
    content = (
      <>
        <Download className="h-3 w-3" aria-hidden />
        {`v${version}`}
      </>
    );
  } else {
    look = 'bg-white/5 text-white/30 cursor-default';
    content = isVietnamese ? 'Mới nhất' : 'Up to date';
  }

  return (
    <button
      type="button"
      title={title}
      className={`${base} ${look}`}
      style={noDragStyle}
      onMouseDown={stopMouseDown}
      onClick={status === 'available' && !installing ? onInstall : undefined}
      data-update-button=""
    >
      {content}
    </button>
  );
}
