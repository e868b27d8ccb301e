'use client';
// Publishing a playlist as a community channel, and reporting a channel:
// the publish toggle of a playlist row and the two dialogs.
import { CircleCheck, Flag, Globe, Loader2, X } from 'lucide-react';
import type { ChannelMeta, ReportReason } from '@/services/community';
import { BACKDROP, ColourSwatches, Field, INPUT_CLASS } from './ChannelDialogs';
import { channelGenres, channelMoods, REPORT_DETAILS_MAX, reportReasons } from './publish';
import { safeAccent } from './rules';
import type { ReportState } from './useCommunityActions';

interface PublishToggleProps {
  published: boolean;
  busy: boolean;
  isVietnamese: boolean;
  onPublish: () => void;
  onUnpublish: () => void;
}

export function PublishToggle({ published, busy, isVietnamese: vi, onPublish, onUnpublish }: PublishToggleProps) {
  const title = published ? (vi ? 'Đang công khai — bấm để gỡ xuống' : 'Public — click to unpublish') : vi ? 'Đăng làm kênh công khai' : 'Publish as channel';
  return (
    <button
      type="button"
      disabled={busy}
      title={title}
      className={`flex h-8 w-8 shrink-0 items-center justify-center rounded-full ${
        published ? 'border border-indigo-400 bg-indigo-500/20 text-indigo-300 hover:border-rose-400 hover:bg-rose-500/20 hover:text-rose-300' : 'text-white/50 hover:bg-white/10'
      }`}
      onClick={(event) => {
        event.stopPropagation();
        if (published) onUnpublish();
        else onPublish();
      }}
      data-publish-toggle=""
      data-published={published ? 'true' : 'false'}
    >
      {busy ? <Loader2 className="h-3.5 w-3.5 animate-spin" aria-hidden /> : <Globe className="h-3.5 w-3.5" aria-hidden />}
    </button>
  );
}

const SELECT_CLASS = `${INPUT_CLASS} [&>option]:bg-[#0b1228]`;

interface PublishChannelDialogProps {
  playlistName: string;
  form: ChannelMeta;
  isVietnamese: boolean;
  /** The publish runs: the dialog waits for it and cannot be closed. */
  publishing: boolean;
  /** After a publish: the local tracks the channel had to leave out. */
  leftOut: readonly string[] | null;
  onForm: (form: ChannelMeta) => void;
  onPublish: () => void;
  onClose: () => void;
}

/** The dialog's view once published with local tracks left out: it names them. */
function LeftOutView({ names, isVietnamese: vi, onClose }: { names: readonly string[]; isVietnamese: boolean; onClose: () => void }) {
  return (
    <>
      <div className="min-h-0 flex-1 space-y-2 overflow-y-auto px-5 pb-4" data-publish-left-out="">
        <p className="flex items-center gap-2 text-sm font-semibold text-white">
          <CircleCheck className="h-4 w-4 shrink-0 text-emerald-400" aria-hidden />
          {vi ? 'Đã đăng kênh.' : 'Channel published.'}
        </p>
        <p className="text-xs text-amber-200">
          {vi
            ? 'Các bài trên máy sau không tải lên được nên không có trong kênh:'
            : 'These local tracks could not be uploaded and are not in the channel:'}
        </p>
        <ul className="space-y-0.5 rounded-lg border border-amber-400/20 bg-amber-500/10 px-3 py-2 text-xs text-white/80">
          {names.map((name, index) => (
            <li key={index} className="truncate" data-left-out-track="">
              {name}
            </li>
          ))}
        </ul>
      </div>
      <div className="px-5 pb-5">
        <button type="button" className="w-full rounded-xl bg-white/10 py-2 text-sm text-white hover:bg-white/15" onClick={onClose} data-publish-done="">
          OK
        </button>
      </div>
    </>
  );
}

export function PublishChannelDialog({ playlistName, form, isVietnamese: vi, publishing, leftOut, onForm, onPublish, onClose }: PublishChannelDialogProps) {
  const set = (change: Partial<ChannelMeta>) => onForm({ ...form, ...change });
  const close = () => {
    if (!publishing) onClose();
  };
  return (
    <div className="fixed inset-0 z-[9999] flex items-center justify-center p-4" style={BACKDROP} onClick={close} data-publish-dialog="">
      <div
        className="flex max-h-[90vh] w-full max-w-md flex-col overflow-hidden rounded-2xl shadow-2xl"
        style={{ background: '#0b1228', border: '1px solid rgba(255,255,255,0.08)' }}
        onClick={(event) => event.stopPropagation()}
      >
        <div className="flex items-start justify-between gap-2 px-5 pb-3 pt-5">
          <div className="min-w-0">
            <h3 className="text-base font-semibold text-white">{vi ? 'Đăng làm kênh cộng đồng' : 'Publish as Community Channel'}</h3>
            <p className="truncate text-xs text-white/50" data-publish-playlist="">
              {playlistName}
            </p>
          </div>
          <button
            type="button"
            aria-label="Close"
            disabled={publishing}
            className="rounded-full p-1 text-white/60 hover:bg-white/10 hover:text-white disabled:opacity-40"
            onClick={close}
            data-dialog-close=""
          >
            <X className="h-4 w-4" aria-hidden />
          </button>
        </div>
        {leftOut !== null ? (
          <LeftOutView names={leftOut} isVietnamese={vi} onClose={onClose} />
        ) : (
          <>
            <fieldset disabled={publishing} className="min-h-0 flex-1 space-y-3 overflow-y-auto px-5 pb-4">
              <Field label={vi ? 'Tên kênh *' : 'Channel name *'}>
                <input value={form.name} onChange={(e) => set({ name: e.target.value })} placeholder={vi ? 'Tên kênh…' : 'Channel name…'} className={INPUT_CLASS} data-publish-name="" />
              </Field>
              <Field label={vi ? 'Mô tả' : 'Description'}>
                <textarea
                  rows={2}
                  value={form.description}
                  onChange={(e) => set({ description: e.target.value })}
                  placeholder={vi ? 'Mô tả ngắn về kênh…' : 'Short description…'}
                  className={`${INPUT_CLASS} resize-none`}
                  data-publish-description=""
                />
              </Field>
              <div className="flex gap-2">
                <Field label={vi ? 'Thể loại' : 'Genre'}>
                  <select value={form.genre} onChange={(e) => set({ genre: e.target.value })} className={SELECT_CLASS} data-publish-genre="">
                    {channelGenres.map((genre) => (
                      <option key={genre.value} value={genre.value}>
                        {genre.label}
                      </option>
                    ))}
                  </select>
                </Field>
                <Field label={vi ? 'Tâm trạng' : 'Mood'}>
                  <select value={form.mood} onChange={(e) => set({ mood: e.target.value })} className={SELECT_CLASS} data-publish-mood="">
                    <option value="">{vi ? 'Tuỳ chọn' : 'Any'}</option>
                    {channelMoods.map((mood) => (
                      <option key={mood.value} value={mood.value}>
                        {mood.label}
                      </option>
                    ))}
                  </select>
                </Field>
              </div>
              <Field label={vi ? 'Tags (phân cách bằng dấu phẩy)' : 'Tags (comma-separated)'}>
                <input
                  value={form.tags}
                  onChange={(e) => set({ tags: e.target.value })}
                  placeholder={vi ? 'e.g. nhạc chill, study, lofi…' : 'e.g. chill, study, lofi…'}
                  className={INPUT_CLASS}
                  data-publish-tags=""
                />
              </Field>
              <div className="space-y-1">
                <span className="block text-[11px] font-medium text-white/60">{vi ? 'Màu sắc kênh' : 'Channel color'}</span>
                <ColourSwatches value={form.accent} onChange={(accent) => set({ accent })} />
              </div>
            </fieldset>
            <div className="flex gap-2 px-5 pb-5">
              <button
                type="button"
                disabled={publishing}
                className="flex-1 rounded-xl bg-white/10 py-2 text-sm text-white hover:bg-white/15 disabled:opacity-40"
                onClick={close}
                data-publish-cancel=""
              >
                {vi ? 'Hủy' : 'Cancel'}
              </button>
              <button
                type="button"
                disabled={form.name.trim() === '' || publishing}
                className="flex flex-1 items-center justify-center gap-1.5 rounded-xl py-2 text-sm font-semibold text-white disabled:opacity-40"
                style={{ background: safeAccent(form.accent) }}
                onClick={onPublish}
                data-publish-submit=""
              >
                {publishing ? <Loader2 className="h-3.5 w-3.5 animate-spin" aria-hidden /> : null}
                {publishing ? (vi ? 'Đang đăng…' : 'Publishing…') : vi ? 'Đăng kênh' : 'Publish'}
              </button>
            </div>
          </>
        )}
      </div>
    </div>
  );
}

interface ReportChannelDialogProps {
  report: ReportState;
  isVietnamese: boolean;
  onReason: (reason: ReportReason | '') => void;
  onDetails: (details: string) => void;
  onSubmit: () => void;
  onClose: () => void;
}

export function ReportChannelDialog({ report, isVietnamese: vi, onReason, onDetails, onSubmit, onClose }: ReportChannelDialogProps) {
  return (
    <div className="fixed inset-0 z-[9999] flex items-center justify-center p-4" style={BACKDROP} onClick={onClose} data-report-dialog="">
      <div
        className="flex max-h-[90vh] w-full max-w-sm flex-col overflow-hidden rounded-2xl shadow-2xl"
        style={{ background: '#0b1228', border: '1px solid rgba(255,255,255,0.08)' }}
        onClick={(event) => event.stopPropagation()}
      >
        <div className="flex items-center justify-between px-5 pb-3 pt-5">
          <h3 className="flex items-center gap-2 text-base font-semibold text-white">
            <Flag className="h-4 w-4 text-orange-400" aria-hidden />
            {vi ? 'Báo cáo kênh' : 'Report Channel'}
          </h3>
          <button type="button" aria-label="Close" className="rounded-full p-1 text-white/60 hover:bg-white/10 hover:text-white" onClick={onClose} data-dialog-close="">
            <X className="h-4 w-4" aria-hidden />
          </button>
        </div>
        {report.submitted ? (
          <div className="flex flex-col items-center gap-2 px-5 pb-8 pt-4 text-center" data-report-thanks="">
            <CircleCheck className="h-10 w-10 text-emerald-400" aria-hidden />
            <p className="text-sm font-semibold text-white">{vi ? 'Đã gửi báo cáo' : 'Report submitted'}</p>
            <p className="text-xs text-white/60">{vi ? 'Cảm ơn bạn đã phản hồi.' : 'Thank you for your feedback.'}</p>
          </div>
        ) : (
          <>
            <div className="min-h-0 flex-1 space-y-3 overflow-y-auto px-5 pb-4">
              <p className="text-xs text-white/60" data-report-target="">
                {vi ? 'Báo cáo kênh: ' : 'Reporting: '}
                <span className="font-semibold text-white">{report.target.name}</span>
              </p>
              <Field label={vi ? 'Lý do *' : 'Reason *'}>
                <select value={report.reason} onChange={(e) => onReason(e.target.value as ReportReason | '')} className={SELECT_CLASS} data-report-reason="">
                  <option value="">{vi ? '-- Chọn lý do --' : '-- Select reason --'}</option>
                  {reportReasons.map((reason) => (
                    <option key={reason.value} value={reason.value}>
                      {vi ? reason.vi : reason.en}
                    </option>
                  ))}
                </select>
              </Field>
              <Field label={vi ? 'Chi tiết (tuỳ chọn)' : 'Details (optional)'}>
                <textarea
                  rows={3}
                  maxLength={REPORT_DETAILS_MAX}
                  value={report.details}
                  onChange={(e) => onDetails(e.target.value)}
                  placeholder={vi ? 'Mô tả thêm...' : 'Additional description...'}
                  className={`${INPUT_CLASS} resize-none`}
                  data-report-details=""
                />
              </Field>
              {report.failed ? (
                <p className="rounded-lg border border-rose-500/30 bg-rose-500/10 px-3 py-2 text-xs text-rose-200" role="alert" data-report-error="">
                  {vi ? 'Chưa gửi được báo cáo. Vui lòng thử lại.' : 'The report was not sent. Please try again.'}
                </p>
              ) : null}
            </div>
            <div className="flex gap-2 px-5 pb-5">
              <button type="button" className="flex-1 rounded-xl bg-white/10 py-2 text-sm text-white hover:bg-white/15" onClick={onClose} data-report-cancel="">
                {vi ? 'Hủy' : 'Cancel'}
              </button>
              <button
                type="button"
                disabled={report.reason === '' || report.sending}
                className="flex-1 rounded-xl bg-orange-500 py-2 text-sm font-semibold text-white hover:bg-orange-400 disabled:opacity-40"
                onClick={onSubmit}
                data-report-submit=""
              >
                {report.sending ? '...' : vi ? 'Gửi báo cáo' : 'Submit report'}
              </button>
            </div>
          </>
        )}
      </div>
    </div>
  );
}
