'use client';
// The Channel tab's two dialogs: All Channels (search over every channel, a
// page at a time) and Create Channel. The sidebar puts them into the body.
import { AudioWaveform, ChevronLeft, ChevronRight, Search, X } from 'lucide-react';
import { useEffect, useMemo, useRef, type ReactNode } from 'react';
import { channelColors, filterEntries, pageOf, type ChannelEntry } from './rules';

/** The dimmed, blurred page behind a channel dialog. */
export const BACKDROP = { background: 'rgba(0,0,0,0.65)', backdropFilter: 'blur(4px)' };
const CARD = { background: 'linear-gradient(180deg, #0d1526 0%, #090f1f 100%)', border: '1px solid rgba(255,255,255,0.1)' };

function DialogHead({ title, onClose }: { title: string; onClose: () => void }) {
  return (
    <div className="flex items-center justify-between px-5 pb-3 pt-5">
      <h3 className="text-base font-semibold text-white">{title}</h3>
      <button type="button" aria-label="Close" className="rounded-full p-1 text-white/60 hover:bg-white/10 hover:text-white" onClick={onClose} data-dialog-close="">
        <X className="h-4 w-4" aria-hidden />
      </button>
    </div>
  );
}

export function ColourSwatches({ value, onChange }: { value: string; onChange: (colour: string) => void }) {
  return (
    <div className="flex flex-wrap gap-2" data-swatches="">
      {channelColors.map((colour) => (
        <button
          key={colour}
          type="button"
          aria-label={colour}
          aria-pressed={value === colour}
          className={`h-7 w-7 rounded-full transition-transform ${value === colour ? 'scale-110 ring-2 ring-white ring-offset-2 ring-offset-[#0b1228]' : ''}`}
          style={{ background: colour }}
          onClick={() => onChange(colour)}
          data-swatch={colour}
        />
      ))}
    </div>
  );
}

interface AllChannelsDialogProps {
  entries: readonly ChannelEntry[];
  query: string;
  page: number;
  selectedChannelSlug: string;
  isVietnamese: boolean;
  onQuery: (query: string) => void;
  onPage: (page: number) => void;
  onPick: (key: string) => void;
  onClose: () => void;
}

export function AllChannelsDialog(props: AllChannelsDialogProps) {
  const { isVietnamese: vi } = props;
  const inputRef = useRef<HTMLInputElement>(null);
  useEffect(() => inputRef.current?.focus(), []);
  const matches = useMemo(() => filterEntries(props.entries, props.query), [props.entries, props.query]);
  const shown = pageOf(matches, props.page);

  return (
    <div className="fixed inset-0 z-[9998] flex items-center justify-center p-4" style={BACKDROP} onClick={props.onClose} data-all-channels="">
      <div className="flex max-h-[80vh] w-full max-w-sm flex-col overflow-hidden rounded-2xl shadow-2xl" style={CARD} onClick={(event) => event.stopPropagation()}>
        <DialogHead title={vi ? 'Tất cả kênh' : 'All Channels'} onClose={props.onClose} />
        <label className="mx-5 mb-3 flex items-center gap-2 rounded-xl bg-white/5 px-3 py-2">
          <Search className="h-3.5 w-3.5 shrink-0 text-white/40" aria-hidden />
          <input
            ref={inputRef}
            value={props.query}
            onChange={(event) => props.onQuery(event.target.value)}
            placeholder={vi ? 'Tìm channel…' : 'Search channels…'}
            className="min-w-0 flex-1 bg-transparent text-sm text-white outline-none placeholder:text-white/30"
            data-all-query=""
          />
        </label>
        <div className="min-h-0 flex-1 overflow-y-auto px-3 pb-2">
          {matches.length === 0 ? (
            <p className="py-6 text-center text-xs text-white/50" data-all-empty="">
              {vi ? 'Không tìm thấy' : 'No results'}
            </p>
          ) : (
            shown.items.map((entry) => {
              const selected = entry.key === props.selectedChannelSlug;
              return (
                <button
                  key={entry.key}
                  type="button"
                  className={`flex w-full items-center gap-2.5 rounded-xl px-2 py-1.5 text-left ${selected ? 'bg-white/10' : 'hover:bg-white/5'}`}
                  onClick={() => props.onPick(entry.key)}
                  data-all-entry={entry.key}
                >
                  <span
                    className="flex h-7 w-7 shrink-0 items-center justify-center rounded-full"
                    style={{ background: `${entry.accent}20`, color: entry.accent }}
                    data-entry-badge=""
                  >
                    <AudioWaveform className="h-3.5 w-3.5" aria-hidden />
                  </span>
                  <span className="min-w-0 flex-1">
                    <span className="block truncate text-sm text-white">{entry.name}</span>
                    <span className="block truncate text-[10px] text-white/40">{entry.label}</span>
                  </span>
                  {selected ? <span className="h-2 w-2 shrink-0 rounded-full" style={{ background: entry.accent }} /> : null}
                </button>
              );
            })
          )}
        </div>
        {shown.pages > 1 ? (
          <div className="flex items-center justify-between gap-2 border-t border-white/10 px-4 py-2 text-xs text-white/70" data-pager="">
            <button
              type="button"
              disabled={shown.page === 0}
              className="flex items-center gap-0.5 rounded-lg px-2 py-1 hover:bg-white/10 disabled:opacity-30"
              onClick={() => props.onPage(Math.max(0, shown.page - 1))}
              data-page-prev=""
            >
              <ChevronLeft className="h-3.5 w-3.5" aria-hidden />
              {vi ? 'Trước' : 'Prev'}
            </button>
            <span data-page-label="">{`${shown.page + 1} / ${shown.pages} (${matches.length})`}</span>
            <button
              type="button"
              disabled={shown.page >= shown.pages - 1}
              className="flex items-center gap-0.5 rounded-lg px-2 py-1 hover:bg-white/10 disabled:opacity-30"
              onClick={() => props.onPage(Math.min(shown.pages - 1, shown.page + 1))}
              data-page-next=""
            >
              {vi ? 'Sau' : 'Next'}
              <ChevronRight className="h-3.5 w-3.5" aria-hidden />
            </button>
          </div>
        ) : null}
      </div>
    </div>
  );
}

/** A labelled field of a channel dialog; side by side with another in a row, each takes half. */
export function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="block min-w-0 flex-1 space-y-1">
      <span className="block text-[11px] font-medium text-white/60">{label}</span>
      {children}
    </label>
  );
}

export const INPUT_CLASS = 'w-full rounded-lg bg-white/10 px-2.5 py-1.5 text-sm text-white outline-none placeholder:text-white/30';

interface CreateChannelDialogProps {
  name: string;
  label: string;
  colour: string;
  isVietnamese: boolean;
  onName: (name: string) => void;
  onLabel: (label: string) => void;
  onColour: (colour: string) => void;
  onCreate: () => void;
  onClose: () => void;
}

export function CreateChannelDialog(props: CreateChannelDialogProps) {
  const { isVietnamese: vi } = props;
  const inputRef = useRef<HTMLInputElement>(null);
  useEffect(() => inputRef.current?.focus(), []);
  return (
    <div className="fixed inset-0 z-[9999] flex items-center justify-center p-4" style={BACKDROP} onClick={props.onClose} data-create-channel-dialog="">
      <div className="w-full max-w-sm rounded-2xl shadow-2xl" style={CARD} onClick={(event) => event.stopPropagation()}>
        <DialogHead title={vi ? 'Tạo kênh mới' : 'Create Channel'} onClose={props.onClose} />
        <div className="space-y-3 px-5 pb-4">
          <Field label={vi ? 'Tên kênh *' : 'Channel name *'}>
            <input
              ref={inputRef}
              value={props.name}
              onChange={(event) => props.onName(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === 'Enter') props.onCreate();
              }}
              placeholder={vi ? 'Ví dụ: Nhạc của tôi' : 'e.g. My Station'}
              className={INPUT_CLASS}
              data-channel-name-input=""
            />
          </Field>
          <Field label={vi ? 'Nhãn (tuỳ chọn)' : 'Label (optional)'}>
            <input
              value={props.label}
              onChange={(event) => props.onLabel(event.target.value)}
              placeholder={vi ? 'Mô tả ngắn…' : 'Short description…'}
              className={INPUT_CLASS}
              data-channel-label-input=""
            />
          </Field>
          <div className="space-y-1">
            <span className="block text-[11px] font-medium text-white/60">{vi ? 'Màu sắc' : 'Color'}</span>
            <ColourSwatches value={props.colour} onChange={props.onColour} />
          </div>
        </div>
        <div className="flex gap-2 px-5 pb-5">
          <button type="button" className="flex-1 rounded-xl bg-white/10 py-2 text-sm text-white hover:bg-white/15" onClick={props.onClose} data-create-channel-cancel="">
            {vi ? 'Hủy' : 'Cancel'}
          </button>
          <button
            type="button"
            disabled={props.name.trim() === ''}
            className="flex-1 rounded-xl py-2 text-sm font-semibold text-white disabled:opacity-40"
            style={{ background: props.colour }}
            onClick={props.onCreate}
            data-create-channel-submit=""
          >
            {vi ? 'Tạo kênh' : 'Create'}
          </button>
        </div>
      </div>
    </div>
  );
}
