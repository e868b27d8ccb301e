'use client';

import { useCallback, useState } from 'react';
import { Globe, Heart } from 'lucide-react';
import { useLanguage } from '../providers/LanguageProvider';
import { AccentPicker } from './AccentPicker';
import { AccountArea } from './AccountArea';
import { SupportDialog } from './SupportDialog';
import { UpdateButton } from './UpdateButton';
import { useUpdates } from './updates';
import { dragRegionProps, noDragStyle, stopMouseDown } from './windowDrag';

/** The bar above the player: update button, support, language, accent colour, account. */
export function TitleBar() {
  const { isVietnamese, toggleLanguage } = useLanguage();
  const updates = useUpdates();
  const [supportOpen, setSupportOpen] = useState(false);
  const [pickerOpen, setPickerOpen] = useState(false);

  const closePicker = useCallback(() => setPickerOpen(false), []);
  const togglePicker = useCallback(() => setPickerOpen((open) => !open), []);

  return (
    <header
      {...dragRegionProps}
      className="flex h-11 select-none items-center justify-between border-b border-white/5 bg-black/40 pl-2 pr-2 sm:pl-[72px] sm:pr-4"
    >
      <div />
      {/* On a phone's width the bar keeps every control on one line: less room around them, and the heart goes with the text it belongs to. */}
      <div className="flex min-w-0 items-center gap-1 sm:gap-2">
        <UpdateButton
          state={updates.state}
          installing={updates.installing}
          isVietnamese={isVietnamese}
          onActivate={updates.activate}
        />
        <span className="hidden text-xs text-white/50 sm:inline">Keep Pavix Music free</span>
        <Heart className="hidden h-3 w-3 shrink-0 fill-red-500 text-red-500 sm:inline" aria-hidden />
        <button
          type="button"
          className="shrink-0 whitespace-nowrap rounded-full px-2 py-1 text-xs font-semibold text-white shadow hover:brightness-110 sm:px-3"
          style={{ ...noDragStyle, background: 'linear-gradient(135deg, #4338ca 0%, #1d4ed8 100%)' }}
          onMouseDown={stopMouseDown}
          onClick={() => setSupportOpen(true)}
        >
          Support Us
        </button>
        <button
          type="button"
          title="Toggle language"
          className="flex shrink-0 items-center gap-1 whitespace-nowrap rounded-full px-1.5 py-1 text-xs font-semibold text-white/70 hover:bg-white/10 hover:text-white sm:px-2"
          style={noDragStyle}
          onMouseDown={stopMouseDown}
          onClick={toggleLanguage}
        >
          <Globe className="h-3.5 w-3.5" aria-hidden />
          {isVietnamese ? 'VI' : 'EN'}
        </button>
        <AccentPicker open={pickerOpen} onToggle={togglePicker} onClose={closePicker} />
        <AccountArea />
      </div>
      <SupportDialog open={supportOpen} onClose={() => setSupportOpen(false)} />
    </header>
  );
}
