'use client';
// The Channel tab: the Now Playing card, the built-in, community and user
// channels in three groups, and the Create Channel button.
import { Flame, Globe, Plus, Sparkles } from 'lucide-react';
import type { ReactNode } from 'react';
import type { BuiltinChannel } from '@/player/channels';
import { PLAYLIST_SLUG, type Track } from '@/player/track';
import type { HoverCardData } from '../types';
import { builtinIcon, ChannelRowFrame, DeleteChannelButton, LikeButton, radioIcon, ReportButton } from './ChannelRows';
import { ChannelTrackList } from './ChannelTrackList';
import { likeStateOf, safeAccent } from './rules';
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

export function ChannelTab(props: ChannelTabProps) {
  const { state, actions, isVietnamese, selectedChannelSlug } = props;
  const vi = isVietnamese;
  const card = nowPlaying(props);
  const rowCommon = {
    isVietnamese,
    onSelect: props.onSelectChannel,
    onToggle: state.toggleExpanded,
    onHover: props.onHover,
    onLeave: props.onLeave,
  };
  const like = (key: string, likeTitle: string) => (
    <LikeButton
      state={likeStateOf(key, state.stats, state.community)}
      disabled={!props.signedIn || actions.likeInFlight === key}
      likeTitle={likeTitle}
      isVietnamese={isVietnamese}
      onClick={() => void actions.toggleChannelLike(key)}
    />
  );
  const trackList = (key: string, accent: string, play: (tracks: Track[], index: number) => void) => (
    <ChannelTrackList
      slug={key}
      onLoadTracks={props.onLoadChannelTracks}
      onPlayTracks={play}
      accent={accent}
      isDark={props.isDark}
      currentTrackId={props.currentTrackId}
      onTotalPlays={state.reportTotal}
    />
  );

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
        {props.channels.map((channel) => {
          const accent = safeAccent(channel.accent);
          return (
            <ChannelRowFrame
              key={channel.slug}
              {...rowCommon}
              channelKey={channel.slug}
              kind="builtin"
              accent={accent}
              selected={selectedChannelSlug === channel.slug}
              expanded={state.expandedKey === channel.slug}
              shadow
              icon={builtinIcon}
              name={channel.name}
              subtitle={channel.label}
              total={state.playTotals[channel.slug]}
              hover={{ name: channel.name, subtitle: channel.label, accent }}
              actions={like(channel.slug, vi ? 'Thích kênh' : 'Like')}
            >
              {trackList(channel.slug, accent, (tracks, index) => props.onPlayTracks(tracks, index))}
            </ChannelRowFrame>
          );
        })}

        {state.community.length > 0 ? (
          <>
            <GroupHeading icon={<Globe className="h-3 w-3" aria-hidden />}>{vi ? 'Kênh Cộng Đồng' : 'Community Channels'}</GroupHeading>
            {state.community.map((channel) => {
              const accent = safeAccent(channel.accent);
              const likes = likeStateOf(channel.id, state.stats, state.community).totalLikes;
              const fallback = vi ? 'kênh cộng đồng' : 'community channel';
              return (
                <ChannelRowFrame
                  key={channel.id}
                  {...rowCommon}
                  channelKey={channel.id}
                  kind="community"
                  accent={accent}
                  selected={selectedChannelSlug === channel.id}
                  expanded={state.expandedKey === channel.id}
                  shadow={false}
                  icon={radioIcon}
                  name={channel.name}
                  subtitle={likes > 0 ? `${likes} ♥` : fallback}
                  hover={{
                    name: channel.name,
                    subtitle: channel.description !== '' ? channel.description : fallback,
                    description: likes > 0 ? `${likes} ♥ likes` : undefined,
                    accent,
                  }}
                  actions={
                    <>
                      {like(channel.id, vi ? 'Thích kênh' : 'Like channel')}
                      <ReportButton
                        reported={actions.reportedKey === channel.id}
                        isVietnamese={isVietnamese}
                        onClick={() => actions.openReport(channel.id, channel.name)}
                      />
                    </>
                  }
                >
                  {trackList(channel.id, accent, (tracks, index) => props.onPlayTracks(tracks, index, channel.id, channel.name))}
                </ChannelRowFrame>
              );
            })}
          </>
        ) : null}

        {state.userChannels.length > 0 ? (
          <>
            <GroupHeading icon={<Sparkles className="h-3 w-3" aria-hidden />}>{vi ? 'Kênh Mới' : 'New Channels'}</GroupHeading>
            {state.userChannels.map((channel) => (
              <ChannelRowFrame
                key={channel.id}
                {...rowCommon}
                channelKey={channel.id}
                kind="user"
                accent={channel.accent}
                selected={selectedChannelSlug === channel.id}
                expanded={state.expandedKey === channel.id}
                shadow
                icon={radioIcon}
                name={channel.name}
                subtitle={channel.label}
                total={state.playTotals[channel.id]}
                hover={{ name: channel.name, subtitle: channel.label, accent: channel.accent }}
                actions={<DeleteChannelButton onDelete={() => state.deleteUserChannel(channel.id)} />}
              >
                <p className="px-2 py-2 text-[11px] text-white/40" data-user-channel-empty="">
                  {vi ? 'Kênh chưa có bài hát. Thêm từ playlist của bạn.' : 'No tracks yet. Add tracks from your playlists.'}
                </p>
              </ChannelRowFrame>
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
