'use client';

import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { Check, Copy, Heart, X } from 'lucide-react';
import { settings } from '@/settings';
import { useLanguage } from '../providers/LanguageProvider';
import { stopMouseDown } from './windowDrag';

type SupportTab = 'vnd' | 'usdt';
type CopyTarget = 'accountNumber' | 'wallet';

const COPIED_MS = 1500;

interface SupportDialogProps {
  open: boolean;
  onClose: () => void;
}

/**
 * The donation dialog. It stays mounted while closed so that reopening it
 * shows the tab chosen last.
 */
export function SupportDialog({ open, onClose }: SupportDialogProps) {
  const { isVietnamese } = useLanguage();
  const [tab, setTab] = useState<SupportTab>('vnd');
  const [copied, setCopied] = useState<CopyTarget | null>(null);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => () => clearTimeout(copiedTimer.current), []);

  const copy = async (target: CopyTarget, value: string) => {
    try {
      await navigator.clipboard.writeText(value);
      clearTimeout(copiedTimer.current);
      setCopied(target);
      copiedTimer.current = setTimeout(() => setCopied(null), COPIED_MS);
    } catch {
      setCopied(null);
    }
  };

  if (!open) return null;

  const copyButton = (target: CopyTarget, value: string) => (
    <button
      type="button"
      className="flex shrink-0 items-center gap-1 rounded-md bg-white/10 px-2 py-1 text-xs text-white hover:bg-white/20"
      onClick={() => void copy(target, value)}
      data-copy={target}
    >
      {copied === target ? (
        <>
          <Check className="h-3 w-3" aria-hidden />
          {isVietnamese ? 'Đã chép' : 'Copied'}
        </>
      ) : (
        <>
          <Copy className="h-3 w-3" aria-hidden />
          {isVietnamese ? 'Sao chép' : 'Copy'}
        </>
      )}
    </button>
  );

  const tabButton = (value: SupportTab, label: string) => (
    <button
      type="button"
      aria-pressed={tab === value}
      className={`flex-1 rounded-lg py-2 text-sm font-semibold ${
        tab === value ? 'bg-white text-black' : 'bg-gray-700 text-white/70 hover:bg-gray-600'
      }`}
      onClick={() => setTab(value)}
    >
      {label}
    </button>
  );

  const { bank, accountNumber, accountName } = settings.donationBank;
  const wallet = settings.donationUsdtBep20;

  // A value the build did not set shows as such, with nothing to copy.
  const notConfigured = (
    <p className="text-sm italic text-white/40" data-not-configured="">
      {isVietnamese ? 'Chưa cấu hình' : 'Not configured'}
    </p>
  );
  const shown = (value: string, className: string) => (value === '' ? notConfigured : <p className={className}>{value}</p>);
  const copyable = (target: CopyTarget, value: string, className: string) =>
    value === '' ? (
      notConfigured
    ) : (
      <div className="flex items-center justify-between gap-2">
        <p className={className}>{value}</p>
        {copyButton(target, value)}
      </div>
    );

  // The dialog lives in the body, but React passes its events up through the
  // title bar: its mouse-downs must not start a window drag.
  return createPortal(
    <div
      className="fixed inset-0 z-[9999] flex items-center justify-center bg-black/60 p-4 backdrop-blur-sm"
      onMouseDown={stopMouseDown}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="support-dialog-title"
        className="flex max-h-[90vh] w-full max-w-xl flex-col rounded-2xl bg-gray-800 text-white shadow-2xl"
      >
        <div className="flex items-start justify-between gap-4 border-b border-white/10 p-5">
          <div>
            <h2 id="support-dialog-title" className="text-lg font-bold">
              {isVietnamese ? 'Hỗ trợ Pavix Music' : 'Support Pavix Music'}
            </h2>
            <p className="mt-1 text-sm text-white/60">
              {isVietnamese
                ? 'Cảm ơn bạn đã giữ Pavix Music miễn phí cho mọi người ❤️'
                : 'Thank you for keeping Pavix Music free for everyone ❤️'}
            </p>
          </div>
          <button
            type="button"
            aria-label={isVietnamese ? 'Đóng' : 'Close'}
            className="rounded-full p-1 text-white/60 hover:bg-white/10 hover:text-white"
            onClick={onClose}
          >
            <X className="h-5 w-5" aria-hidden />
          </button>
        </div>

        <div className="flex-1 space-y-4 overflow-y-auto p-5">
          <div className="flex items-center gap-2 rounded-lg border border-red-500/30 bg-red-500/10 p-3 text-sm text-red-200">
            <Heart className="h-4 w-4 shrink-0 fill-red-500 text-red-500" aria-hidden />
            {isVietnamese ? 'Donate qua VND hoặc USDT (BEP20).' : 'Donate via VND or USDT (BEP20).'}
          </div>

          <div className="flex gap-2">
            {tabButton('vnd', 'VND')}
            {tabButton('usdt', 'USDT')}
          </div>

          {tab === 'vnd' ? (
            <div className="space-y-3 rounded-lg bg-gray-900/60 p-4" data-tab-panel="vnd">
              <div>
                <p className="text-xs text-white/50">Bank</p>
                {shown(bank, 'font-semibold')}
              </div>
              <div>
                <p className="text-xs text-white/50">{isVietnamese ? 'Số tài khoản' : 'Account Number'}</p>
                {copyable('accountNumber', accountNumber, 'font-semibold')}
              </div>
              <div>
                <p className="text-xs text-white/50">{isVietnamese ? 'Chủ tài khoản' : 'Account Name'}</p>
                {shown(accountName, 'font-semibold')}
              </div>
            </div>
          ) : (
            <div className="space-y-3 rounded-lg bg-gray-900/60 p-4" data-tab-panel="usdt">
              <p className="text-xs text-white/50">USDT (BEP20)</p>
              {copyable('wallet', wallet, 'break-all font-mono text-sm')}
            </div>
          )}
        </div>

        <div className="flex justify-end border-t border-white/10 p-4">
          <button
            type="button"
            className="rounded-lg bg-white/10 px-4 py-2 text-sm font-semibold hover:bg-white/20"
            onClick={onClose}
          >
            {isVietnamese ? 'Đóng' : 'Close'}
          </button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
