'use client';

import type { ReactNode } from 'react';
import { AlertTriangle, Download, RefreshCw } from 'lucide-react';
import type { UpdateState } from './updates';
import { noDragStyle, stopMouseDown } from './windowDrag';

export type UpdateStatus = UpdateState['status'];

interface UpdateButtonProps {
  state: UpdateState;
  installing: boolean;
  isVietnamese: boolean;
  /** A click where the state offers one: install, or try again. */
  onActivate: () => void;
}

/** The tooltip of each state. */
export function updateTitle(state: UpdateState, isVietnamese: boolean): string {
  switch (state.status) {
    case 'available':
      return `Click to upgrade to v${state.version}`;
    case 'checkFailed':
      return `${state.reason}\n${isVietnamese ? 'Bấm để kiểm tra lại' : 'Click to check again'}`;
    case 'installFailed':
      return `${state.reason}\n${isVietnamese ? `Bấm để thử cài lại v${state.version}` : `Click to try v${state.version} again`}`;
    default:
      return isVietnamese ? 'Đang dùng bản mới nhất' : 'Already up to date';
  }
}

/** The title bar's update button; hidden while a check is running. */
export function UpdateButton({ state, installing, isVietnamese, onActivate }: UpdateButtonProps) {
  if (state.status === 'checking') return null;
  const base = 'flex shrink-0 items-center gap-1 whitespace-nowrap rounded-full px-2 py-1 text-xs font-semibold transition-colors sm:px-2.5';
  const failedLook = 'bg-amber-500/15 text-amber-300 hover:bg-amber-500/25 cursor-pointer';

  let look: string;
  let content: ReactNode;
  let clickable = !installing;
  if (installing) {
    look = 'bg-emerald-600/60 text-white cursor-default';
    content = (
      <>
        <RefreshCw className="h-3 w-3 animate-spin" aria-hidden />
        {isVietnamese ? 'Đang cài...' : 'Updating...'}
      </>
    );
  } else if (state.status === 'available') {
    look = 'bg-emerald-600 hover:bg-emerald-500 text-white cursor-pointer';
    content = (
      <>
        <Download className="h-3 w-3" aria-hidden />
        {`v${state.version}`}
      </>
    );
  } else if (state.status === 'checkFailed') {
    look = failedLook;
    content = (
      <>
        <AlertTriangle className="h-3 w-3" aria-hidden />
        {isVietnamese ? 'Kiểm tra cập nhật thất bại' : 'Update check failed'}
      </>
    );
  } else if (state.status === 'installFailed') {
    look = failedLook;
    content = (
      <>
        <AlertTriangle className="h-3 w-3" aria-hidden />
        {isVietnamese ? 'Cập nhật thất bại' : 'Update failed'}
      </>
    );
  } else {
    look = 'bg-white/5 text-white/30 cursor-default';
    content = isVietnamese ? 'Mới nhất' : 'Up to date';
    clickable = false;
  }

  return (
    <button
      type="button"
      title={updateTitle(state, isVietnamese)}
      className={`${base} ${look}`}
      style={noDragStyle}
      onMouseDown={stopMouseDown}
      onClick={clickable ? onActivate : undefined}
      data-update-button=""
      data-update-status={state.status}
    >
      {content}
    </button>
  );
}
