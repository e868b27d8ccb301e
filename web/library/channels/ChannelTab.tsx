'use client';
// The Channel tab: the Now Playing card, the built-in, community and user
// channels in three groups, and the Create Channel button.
import { Flame, Globe, Plus, Sparkles } from 'lucide-react';
import { memo, useEffect, useState, type ReactNode } from 'react';
import type { BuiltinChannel } from '@/player/channels';
import type { CommunityChannel } from '@/services/community';
import { PLAYLIST_SLUG, type Track } from '@/player/track';
import type { HoverCardData } from '../types';
import { builtinIcon, ChannelRowFrame, DeleteChannelButton, LikeButton, radioIcon, ReportButton } from './ChannelRows';
import { ChannelTrackList } from './ChannelTrackList';
import { likeStateOf, safeAccent, type UserChannel } from './rules';
import type { CommunityActions } from './useCommunityActions';
import type { ChannelsState } from './useChannels';

export interface ChannelTabProps {
  state: ChannelsState;
  actions: CommunityActions;
  channels: readonly BuiltinChannel[];
  selectedChannelSlug: string;
  onSelectChannel: (key: string) => void;
  onPlayTracks: (tracks: Track[], startIndex?: number, playlistId?: string, playlistName?: string) => void;
  onLoadChannelTracks: (slug: string) => Promise<Track[]>;
  isDark: boolean;
  currentTrackId?: string;
  isVietnamese: boolean;
  signedIn: boolean;
  onHover: (card: HoverCardData) => void;
  onLeave: () => void;
}

function GroupHeading({ icon, children }: { icon: ReactNode; children: ReactNode }) {
  return (
    <p className="flex items-center gap-1.5 px-1 pb-1 pt-3 text-[10px] font-bold uppercase tracking-widest text-white/50" data-channel-group="">
      {icon}
      {children}
    </p>
  );
}

/** The channel the card names: built-in by slug, then user and community channels by id. */
function nowPlaying(props: ChannelTabProps): { name: string; accent: string } | null {
  const key = props.selectedChannelSlug;
  if (!key || key === PLAYLIST_SLUG) return null;
  const found =
    props.channels.find((c) => c.slug === key) ?? props.state.userChannels.find((c) => c.id === key) ?? props.state.community.find((c) => c.id === key);
  return found ? { name: found.name, accent: safeAccent(found.accent) } : null;
}

interface RowProps {
  selected: boolean;
  expanded: boolean;
  isVietnamese: boolean;
  isDark: boolean;
  /** Only an expanded row's track list marks the current track. */
  currentTrackId?: string;
  onSelect: (key: string) => void;
  onToggle: (key: string) => void;
  onHover: (card: HoverCardData) => void;
  onLeave: () => void;
  onLoadTracks: (slug: string) => Promise<Track[]>;
  onTotalPlays: (slug: string, total: number) => void;
  onPlayTracks: (tracks: Track[], startIndex?: number, playlistId?: string, playlistName?: string) => void;
}

interface LikeProps {
  totalLikes: number;
  hasLiked: boolean;
  likeDisabled: boolean;
  onLike: (key: string) => void;
}

function TrackListFor({ channelKey, accent, row, play }: { channelKey: string; accent: string; row: RowProps; play: (tracks: Track[], index: number) => void }) {
  return (
    <ChannelTrackList
      slug={channelKey}
      onLoadTracks={row.onLoadTracks}
      onPlayTracks={play}
      accent={accent}
      isDark={row.isDark}
      currentTrackId={row.currentTrackId}
      onTotalPlays={row.onTotalPlays}
    />
  );
}

// Rows are memoised on plain values and stable handlers: a change of one
// row, a keystroke in a dialog or a new current track redraws only the rows
// it concerns, however many channels are listed.
const BuiltinRow = memo(function BuiltinRow(props: RowProps & LikeProps & { channel: BuiltinChannel; total?: number }) {
  const { channel, isVietnamese: vi } = props;
  const accent = safeAccent(channel.accent);
  return (
    <ChannelRowFrame
      {...props}
      channelKey={channel.slug}
      kind="builtin"
      accent={accent}
      shadow
      icon={builtinIcon}
      name={channel.name}
      subtitle={channel.label}
      hover={{ name: channel.name, subtitle: channel.label, accent }}
      actions={
        <LikeButton
          state={{ totalLikes: props.totalLikes, hasLiked: props.hasLiked }}
          disabled={props.likeDisabled}
          likeTitle={vi ? 'Thích kênh' : 'Like'}
          isVietnamese={vi}
          onClick={() => props.onLike(channel.slug)}
        />
      }
    >
      <TrackListFor channelKey={channel.slug} accent={accent} row={props} play={(tracks, index) => props.onPlayTracks(tracks, index)} />
    </ChannelRowFrame>
  );
});

const CommunityRow = memo(function CommunityRow(
  props: RowProps & LikeProps & { channel: CommunityChannel; reported: boolean; onReport: (id: string, name: string) => void },
) {
  const { channel, isVietnamese: vi, totalLikes } = props;
  const accent = safeAccent(channel.accent);
  const fallback = vi ? 'kênh cộng đồng' : 'community channel';
  return (
    <ChannelRowFrame
      {...props}
      channelKey={channel.id}
      kind="community"
      accent={accent}
      shadow={false}
      icon={radioIcon}
      name={channel.name}
      subtitle={totalLikes > 0 ? `${totalLikes} ♥` : fallback}
      hover={{
        name: channel.name,
        subtitle: channel.description !== '' ? channel.description : fallback,
        description: totalLikes > 0 ? `${totalLikes} ♥ likes` : undefined,
        accent,
      }}
      actions={
        <>
          <LikeButton
            state={{ totalLikes, hasLiked: props.hasLiked }}
            disabled={props.likeDisabled}
            likeTitle={vi ? 'Thích kênh' : 'Like channel'}
            isVietnamese={vi}
            onClick={() => props.onLike(channel.id)}
          />
          <ReportButton reported={props.reported} isVietnamese={vi} onClick={() => props.onReport(channel.id, channel.name)} />
        </>
      }
    >
      <TrackListFor
        channelKey={channel.id}
        accent={accent}
        row={props}
        play={(tracks, index) => props.onPlayTracks(tracks, index, channel.id, channel.name)}
      />
    </ChannelRowFrame>
  );
});

const UserRow = memo(function UserRow(props: RowProps & { channel: UserChannel; total?: number; onDelete: (id: string) => void }) {
  const { channel, isVietnamese: vi } = props;
  return (
    <ChannelRowFrame
      {...props}
      channelKey={channel.id}
      kind="user"
      accent={channel.accent}
      shadow
      icon={radioIcon}
      name={channel.name}
      subtitle={channel.label}
      hover={{ name: channel.name, subtitle: channel.label, accent: channel.accent }}
      actions={<DeleteChannelButton onDelete={() => props.onDelete(channel.id)} />}
    >
      <p className="px-2 py-2 text-[11px] text-white/40" data-user-channel-empty="">
        {vi ? 'Kênh chưa có bài hát. Thêm từ playlist của bạn.' : 'No tracks yet. Add tracks from your playlists.'}
      </p>
    </ChannelRowFrame>
  );
});

// A long community list is drawn in steps: the first rows at once, the rest
// a batch per task, so opening the tab never holds the screen still.
const FIRST_ROWS = 40;
const MORE_ROWS = 200;

function useGrowingLimit(total: number): number {
  const [limit, setLimit] = useState(FIRST_ROWS);
  useEffect(() => {
    if (limit >= total) return;
    const timer = setTimeout(() => setLimit((shown) => shown + MORE_ROWS), 0);
    return () => clearTimeout(timer);
  }, [limit, total]);
  return limit;
}

export function ChannelTab(props: ChannelTabProps) {
  const { state, actions, isVietnamese, selectedChannelSlug } = props;
  const vi = isVietnamese;
  const card = nowPlaying(props);
  const limit = useGrowingLimit(state.community.length);
  const rowProps = (key: string): RowProps => {
    const expanded = state.expandedKey === key;
    return {
      selected: selectedChannelSlug === key,
      expanded,
      isVietnamese,
      isDark: props.isDark,
      currentTrackId: expanded ? props.currentTrackId : undefined,
      onSelect: props.onSelectChannel,
      onToggle: state.toggleExpanded,
      onHover: props.onHover,
      onLeave: props.onLeave,
      onLoadTracks: props.onLoadChannelTracks,
      onTotalPlays: state.reportTotal,
      onPlayTracks: props.onPlayTracks,
    };
  };
  const likeProps = (key: string): LikeProps => {
    const like = likeStateOf(key, state.stats, state.community);
    return {
      totalLikes: like.totalLikes,
      hasLiked: like.hasLiked,
      likeDisabled: !props.signedIn || actions.likeInFlight === key,
      onLike: actions.toggleChannelLike,
    };
  };

  return (
    <div className="flex h-full flex-col" data-tab-view="channels">
      <div className="min-h-0 flex-1 overflow-y-auto px-3 pb-3" data-channels-scroll="">
        {card ? (
          <div className="mb-1 flex items-center gap-2.5 rounded-xl px-3 py-2" style={{ background: `${card.accent}18`, border: `1px solid ${card.accent}30` }} data-now-playing="">
            <span className="h-6 w-1 animate-pulse rounded-full" style={{ background: card.accent }} />
            <span className="min-w-0">
              <span className="block text-[10px] uppercase tracking-wider text-white/50">{vi ? 'Đang phát' : 'Now Playing'}</span>
              <span className="block truncate text-sm font-semibold" style={{ color: card.accent }} data-now-playing-name="">
                {card.name}
              </span>
            </span>
          </div>
        ) : null}

        <div className="flex items-center justify-between">
          <GroupHeading icon={<Flame className="h-3 w-3 text-orange-400" aria-hidden />}>{vi ? 'Kênh Nổi Bật' : 'Hot Channels'}</GroupHeading>
          <button type="button" className="pt-2 text-[10px] font-semibold text-indigo-300 hover:text-indigo-200" onClick={state.all.openAll} data-view-all="">
            {vi ? 'Xem tất cả' : 'View All'}
          </button>
        </div>
        {props.channels.map((channel) => (
          <BuiltinRow key={channel.slug} {...rowProps(channel.slug)} {...likeProps(channel.slug)} channel={channel} total={state.playTotals[channel.slug]} />
        ))}

        {state.community.length > 0 ? (
          <>
            <GroupHeading icon={<Globe className="h-3 w-3" aria-hidden />}>{vi ? 'Kênh Cộng Đồng' : 'Community Channels'}</GroupHeading>
            {state.community.slice(0, limit).map((channel) => (
              <CommunityRow
                key={channel.id}
                {...rowProps(channel.id)}
                {...likeProps(channel.id)}
                channel={channel}
                reported={actions.reportedKey === channel.id}
                onReport={actions.openReport}
              />
            ))}
          </>
        ) : null}

        {state.userChannels.length > 0 ? (
          <>
            <GroupHeading icon={<Sparkles className="h-3 w-3" aria-hidden />}>{vi ? 'Kênh Mới' : 'New Channels'}</GroupHeading>
            {state.userChannels.map((channel) => (
              <UserRow key={channel.id} {...rowProps(channel.id)} channel={channel} total={state.playTotals[channel.id]} onDelete={state.deleteUserChannel} />
            ))}
          </>
        ) : null}
      </div>
      <div className="shrink-0 px-3 pb-3">
        <button
          type="button"
          className="flex w-full items-center justify-center gap-1.5 rounded-xl border border-dashed border-white/20 py-2 text-xs font-semibold text-white/80 hover:bg-white/5"
          onClick={state.create.show}
          data-create-channel=""
        >
          <Plus className="h-3.5 w-3.5" aria-hidden />
          {vi ? 'Tạo kênh mới' : 'Create Channel'}
        </button>
      </div>
    </div>
  );
}
