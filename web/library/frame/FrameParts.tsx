'use client';
// The panel's fixed rows: the header (a window drag region), the two mode
// buttons and the tab bar.
import { AudioWaveform, CirclePlay, Link, ListMusic, Music2, X } from 'lucide-react';
import type { ReactNode } from 'react';
import { dragRegionProps, noDragStyle, stopMouseDown } from '@/app/frame/windowDrag';
import type { ContentLanguage } from '../touch/shorts';
import { YoutubeIcon } from './icons';
import { TABS, type TabId } from './tabs';

export const INDIGO_GRADIENT = 'linear-gradient(135deg, #4338ca 0%, #1d4ed8 100%)';
export const PINK_GRADIENT = 'linear-gradient(135deg, #db2777 0%, #9333ea 100%)';
const INACTIVE_BORDER = '1px solid rgba(255,255,255,0.1)';

interface HeaderProps {
  narrow: boolean;
  onClose: () => void;
  /** The Shorts list's language buttons, shown while that list is. */
  shortsLanguage: ContentLanguage | null;
  onShortsLanguage: (lang: ContentLanguage) => void;
}

export function SidebarHeader({ narrow, onClose, shortsLanguage, onShortsLanguage }: HeaderProps) {
  return (
    <div {...dragRegionProps} className="flex shrink-0 items-start justify-between gap-2 px-4 pb-3 pt-4" data-sidebar-header="">
      <div className="pointer-events-none flex items-center gap-2.5">
        <div className="flex h-8 w-8 items-center justify-center rounded-lg" style={{ background: INDIGO_GRADIENT }}>
          <AudioWaveform className="h-4 w-4 text-white" aria-hidden />
        </div>
        <div>
          <p className="text-sm font-bold leading-tight text-white">Pavix Music</p>
          <p className="text-[9px] uppercase leading-tight tracking-[0.25em] text-white/40">Sound Deck</p>
        </div>
      </div>
      <div className="flex flex-col items-end gap-1.5">
        {narrow ? (
          <button
            type="button"
            aria-label="Close"
            className="rounded-md p-1 text-white/60 hover:bg-white/10 hover:text-white"
            style={noDragStyle}
            onMouseDown={stopMouseDown}
            onClick={onClose}
            data-sidebar-close=""
          >
            <X className="h-4 w-4" aria-hidden />
          </button>
        ) : null}
        {shortsLanguage !== null ? (
          <div className="flex gap-1">
            {(['vi', 'en'] as const).map((lang) => (
              <button
                key={lang}
                type="button"
                className="rounded-full px-2 py-0.5 text-[10px] font-semibold text-white"
                style={{ ...noDragStyle, background: shortsLanguage === lang ? INDIGO_GRADIENT : 'rgba(255,255,255,0.06)' }}
                onMouseDown={stopMouseDown}
                onClick={() => onShortsLanguage(lang)}
                data-shorts-lang={lang}
                aria-pressed={shortsLanguage === lang}
              >
                {lang === 'vi' ? 'Vietnamese' : 'English'}
              </button>
            ))}
          </div>
        ) : null}
      </div>
    </div>
  );
}

function ModeButton(props: { label: string; icon: ReactNode; active: boolean; gradient: string; onClick: () => void; mode: string }) {
  return (
    <button
      type="button"
      className={`flex flex-1 items-center justify-center gap-1.5 rounded-xl py-2 text-xs font-semibold ${props.active ? 'text-white' : 'text-white/70 hover:bg-white/5'}`}
      style={{ ...noDragStyle, background: props.active ? props.gradient : 'transparent', border: props.active ? undefined : INACTIVE_BORDER }}
      onMouseDown={stopMouseDown}
      onClick={props.onClick}
      data-mode={props.mode}
      aria-pressed={props.active}
    >
      {props.icon}
      {props.label}
    </button>
  );
}

interface ModeRowProps {
  shortsActive: boolean;
  tiktokActive: boolean;
  onShorts: () => void;
  onTikTok: () => void;
}

export function ModeRow({ shortsActive, tiktokActive, onShorts, onTikTok }: ModeRowProps) {
  return (
    <div className="flex shrink-0 gap-2 px-4 pb-3">
      <ModeButton label="Shorts" mode="shorts" icon={<CirclePlay className="h-4 w-4" aria-hidden />} active={shortsActive} gradient={INDIGO_GRADIENT} onClick={onShorts} />
      <ModeButton label="TikTok Music" mode="tiktok" icon={<Music2 className="h-4 w-4" aria-hidden />} active={tiktokActive} gradient={PINK_GRADIENT} onClick={onTikTok} />
    </div>
  );
}

const TAB_ICONS: Record<TabId, ReactNode> = {
  playlists: <ListMusic className="h-4 w-4" aria-hidden />,
  channels: <AudioWaveform className="h-4 w-4" aria-hidden />,
  search: <YoutubeIcon className="h-4 w-4" />,
  import: <Link className="h-4 w-4" aria-hidden />,
};

interface TabBarProps {
  /** The tab drawn active, or null while a list is shown. */
  active: TabId | null;
  isVietnamese: boolean;
  onSelect: (tab: TabId) => void;
}

export function TabBar({ active, isVietnamese, onSelect }: TabBarProps) {
  return (
    <div className="flex shrink-0 gap-1 px-4 pb-3" role="tablist">
      {TABS.map((tab) => {
        const on = tab.id === active;
        return (
          <button
            key={tab.id}
            type="button"
            role="tab"
            aria-selected={on}
            className={`flex flex-1 flex-col items-center gap-0.5 rounded-lg py-1.5 text-[10px] font-medium ${on ? 'text-white' : 'text-white/50 hover:bg-white/5 hover:text-white/80'}`}
            style={{ ...noDragStyle, background: on ? INDIGO_GRADIENT : 'transparent' }}
            onMouseDown={stopMouseDown}
            onClick={() => onSelect(tab.id)}
            data-tab={tab.id}
          >
            {TAB_ICONS[tab.id]}
            {isVietnamese ? tab.vi : tab.en}
          </button>
        );
      })}
    </div>
  );
}
