'use client';

import { useEffect, useRef } from 'react';
import { Palette } from 'lucide-react';
import { accentPalette } from '../providers/accentPalette';
import { useTheme } from '../providers/ThemeProvider';
import { useLanguage } from '../providers/LanguageProvider';
import { noDragStyle, stopMouseDown } from './windowDrag';

interface AccentPickerProps {
  open: boolean;
  onToggle: () => void;
  onClose: () => void;
}

/** The palette button of the title bar and its popover of twelve swatches. */
export function AccentPicker({ open, onToggle, onClose }: AccentPickerProps) {
  const { accentIndex, setAccentIndex } = useTheme();
  const { isVietnamese } = useLanguage();
  const rootRef = useRef<HTMLDivElement>(null);

  // Any mouse-down outside the picker (its button included in it) closes it.
  // Capture phase, so that controls stopping the event's propagation still count.
  useEffect(() => {
    if (!open) return;
    const onDocumentMouseDown = (event: MouseEvent) => {
      const root = rootRef.current;
      if (root && event.target instanceof Node && !root.contains(event.target)) onClose();
    };
    document.addEventListener('mousedown', onDocumentMouseDown, true);
    return () => document.removeEventListener('mousedown', onDocumentMouseDown, true);
  }, [open, onClose]);

  const choose = (index: number | null) => {
    setAccentIndex(index);
    onClose();
  };

  return (
    <div ref={rootRef} className="relative" style={noDragStyle} onMouseDown={stopMouseDown}>
      <button
        type="button"
        title="Choose accent color"
        aria-expanded={open}
        className="flex h-7 w-7 items-center justify-center rounded-full text-white/70 hover:bg-white/10 hover:text-white"
        style={noDragStyle}
        onMouseDown={stopMouseDown}
        onClick={onToggle}
      >
        <Palette className="h-4 w-4" aria-hidden />
      </button>
      {open && (
        // 140 px wide at least; wider when six 20 px swatches with their gaps need it.
        <div
          className="absolute right-0 top-8 z-[100000] w-max min-w-[140px] rounded-lg border border-white/15 p-2 shadow-xl"
          style={{ background: 'rgba(8,12,28,0.96)', backdropFilter: 'blur(16px)', WebkitBackdropFilter: 'blur(16px)' }}
          data-accent-picker=""
        >
          <p className="mb-1.5 text-[10px] text-white/40">{isVietnamese ? 'Màu sidebar' : 'Sidebar color'}</p>
          <div className="grid grid-cols-6 gap-1.5">
            {accentPalette.map((row, index) => {
              const chosen = accentIndex === index;
              return (
                <button
                  key={row.name}
                  type="button"
                  title={index === 0 && accentIndex === null ? `${row.name} (auto)` : row.name}
                  aria-pressed={chosen}
                  className="h-5 w-5 rounded-full"
                  style={{ background: row.accent, boxShadow: chosen ? `0 0 0 2px white, 0 0 0 3px ${row.accent}` : undefined }}
                  onMouseDown={stopMouseDown}
                  onClick={() => choose(chosen ? null : index)}
                />
              );
            })}
          </div>
          {accentIndex !== null && (
            <button
              type="button"
              className="mt-2 w-full rounded px-1 py-0.5 text-left text-[10px] text-white/60 hover:bg-white/10 hover:text-white"
              onMouseDown={stopMouseDown}
              onClick={() => choose(null)}
            >
              {isVietnamese ? '↺ Tự động đổi màu' : '↺ Auto-rotate'}
            </button>
          )}
        </div>
      )}
    </div>
  );
}
