// Shown while a start was refused by the autoplay rules, on windows narrower
// than 1,024 px; a click plays the active element inside the gesture.
'use client';

import { Volume2 } from 'lucide-react';

export interface UnmutePillProps {
  visible: boolean;
  isVietnamese: boolean;
  onClick: () => void;
  /** Shown on wide windows too (the touch-device player, on tablets). */
  onWideScreens?: boolean;
}

export function UnmutePill({ visible, isVietnamese, onClick, onWideScreens = false }: UnmutePillProps) {
  if (!visible) return null;
  return (
    <button
      type="button"
      onClick={onClick}
      data-testid="unmute-pill"
      className={`fixed bottom-24 left-1/2 z-[9990] flex -translate-x-1/2 items-center gap-2 rounded-full bg-black/70 px-4 py-2 text-sm font-medium text-white shadow-lg backdrop-blur ${onWideScreens ? '' : 'lg:hidden'}`}
    >
      <Volume2 className="h-4 w-4 text-indigo-400" aria-hidden="true" />
      {isVietnamese ? 'Chạm để bật âm thanh' : 'Tap to unmute'}
    </button>
  );
}
