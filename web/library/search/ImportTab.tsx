'use client';
// The Import tab: a pasted YouTube link or Facebook video or reel link becomes
// a track that plays now or goes into a playlist. The two link fields edit one
// text and show one error; either card takes either kind of link. The pasted
// text is only matched, never opened, fetched or put into markup.
import { Link, Play, Plus, Upload } from 'lucide-react';
import type { ReactNode } from 'react';
import { INDIGO_GRADIENT } from '../frame/FrameParts';
import { YoutubeIcon } from '../frame/icons';
import { isEnter } from './SearchTab';
import type { LinkImportState } from './useSearchTabs';

const GREEN_GRADIENT = 'linear-gradient(135deg, #16a34a 0%, #15803d 100%)';
const FACEBOOK_GRADIENT = 'linear-gradient(135deg, #1877F2 0%, #0a5bcc 100%)';
const YOUTUBE_PLACEHOLDER = 'https://www.youtube.com/watch?v=...';
const FACEBOOK_PLACEHOLDER = 'https://www.facebook.com/reel/123... hoặc watch/?v=...';

interface ImportTabProps {
  state: LinkImportState;
  isVietnamese: boolean;
  /** Shows the Playlist tab, where files are uploaded. */
  onOpenPlaylists: () => void;
}

export function ImportTab({ state, isVietnamese, onOpenPlaylists }: ImportTabProps) {
  const vi = isVietnamese;
  const bold = (text: string) => <strong className="font-semibold text-white">{text}</strong>;
  return (
    <div className="space-y-3 px-3 pb-4 pt-1" data-tab-view="import">
      <div className="flex gap-3 rounded-2xl border border-white/10 bg-white/5 p-3" data-import-info="">
        <div className="flex h-8 w-8 shrink-0 items-center justify-center rounded-lg bg-indigo-500/20">
          <Link className="h-4 w-4 text-indigo-300" aria-hidden />
        </div>
        <p className="text-xs leading-relaxed text-white/60">
          {vi ? 'Để lấy file âm thanh, bạn có thể tìm kiếm trên Google với các từ khóa như: ' : 'To get audio files, search Google for keywords like '}
          {bold('“YouTube to MP3”')}
          {vi ? ' hoặc ' : ' or '}
          {bold('“TikTok audio downloader”')}
          {vi ? ', sau đó lưu file về máy và tải lên đây.' : ', then save the file to your device and upload it here.'}
        </p>
      </div>

      <button
        type="button"
        className="flex w-full items-center justify-center gap-2 rounded-xl py-2.5 text-sm font-semibold text-white"
        style={{ background: INDIGO_GRADIENT }}
        onClick={onOpenPlaylists}
        data-import-upload=""
      >
        <Upload className="h-4 w-4" aria-hidden />
        {vi ? 'Tải file MP3 lên playlist' : 'Upload MP3 to playlist'}
      </button>

      <LinkCard
        kind="youtube"
        icon={<YoutubeIcon className="h-4 w-4 text-red-500" />}
        title={vi ? 'Thêm video YouTube vào playlist' : 'Add YouTube video to playlist'}
        hint={vi ? 'Dán link YouTube — video sẽ phát trực tiếp trong playlist của bạn.' : 'Paste a YouTube link — the video plays directly in your playlist.'}
        placeholder={YOUTUBE_PLACEHOLDER}
        addGradient={INDIGO_GRADIENT}
        state={state}
        isVietnamese={vi}
      />
      <LinkCard
        kind="facebook"
        icon={
          <span className="flex h-4 w-4 items-center justify-center rounded-[3px] text-[11px] font-bold leading-none text-white" style={{ background: '#1877F2' }}>
            f
          </span>
        }
        title={vi ? 'Thêm Facebook Reel vào playlist' : 'Add Facebook Reel to playlist'}
        hint={
          vi
            ? 'Dán link Facebook Reel — video phát trực tiếp trong playlist của bạn.'
            : 'Paste a Facebook Reel link — the video plays directly in your playlist.'
        }
        placeholder={FACEBOOK_PLACEHOLDER}
        addGradient={FACEBOOK_GRADIENT}
        state={state}
        isVietnamese={vi}
      />
    </div>
  );
}

interface LinkCardProps {
  kind: 'youtube' | 'facebook';
  icon: ReactNode;
  title: string;
  hint: string;
  placeholder: string;
  addGradient: string;
  state: LinkImportState;
  isVietnamese: boolean;
}

// The two buttons share the card's width; in a narrow panel a label wraps
// inside its button rather than pushing the button out of the card.
const LINK_BUTTON =
  'flex min-w-0 flex-1 items-center justify-center gap-1 rounded-lg px-1.5 py-2 text-center text-[11px] font-semibold leading-tight text-white disabled:opacity-40';

function LinkCard({ kind, icon, title, hint, placeholder, addGradient, state, isVietnamese }: LinkCardProps) {
  const blank = state.linkText.trim() === '';
  return (
    <div className="space-y-2 rounded-2xl border border-white/10 bg-white/5 p-3" data-link-card={kind}>
      <div className="flex items-center gap-2">
        {icon}
        <p className="text-sm font-semibold text-white">{title}</p>
      </div>
      <p className="text-[11px] text-white/50">{hint}</p>
      <input
        type="text"
        inputMode="url"
        spellCheck={false}
        autoComplete="off"
        value={state.linkText}
        placeholder={placeholder}
        className="w-full rounded-xl border border-white/10 bg-black/20 px-3 py-2 text-xs text-white placeholder-white/30 outline-none focus:border-indigo-400/60"
        onChange={(event) => state.editLink(event.target.value)}
        onKeyDown={(event) => {
          if (isEnter(event)) state.submitLink('add');
        }}
        data-link-input={kind}
      />
      {state.linkError !== '' ? (
        <p className="text-[11px] text-red-400" role="alert" data-link-error={kind}>
          {state.linkError}
        </p>
      ) : null}
      <div className="flex gap-2">
        <button
          type="button"
          disabled={blank}
          className={LINK_BUTTON}
          style={{ background: GREEN_GRADIENT }}
          onClick={() => state.submitLink('play')}
          data-link-play={kind}
        >
          <Play className="h-3.5 w-3.5 shrink-0" aria-hidden />
          {isVietnamese ? 'Phát ngay' : 'Play now'}
        </button>
        <button
          type="button"
          disabled={blank}
          className={LINK_BUTTON}
          style={{ background: addGradient }}
          onClick={() => state.submitLink('add')}
          data-link-add={kind}
        >
          <Plus className="h-3.5 w-3.5 shrink-0" aria-hidden />
          {isVietnamese ? 'Thêm vào playlist' : 'Add to playlist'}
        </button>
      </div>
    </div>
  );
}
