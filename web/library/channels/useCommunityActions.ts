'use client';
// The community actions of the sidebar: likes, publishing a playlist as a
// channel and taking it down, and reports. Each changes the lists the
// Channel and Playlist tabs draw.
import type { User } from 'firebase/auth';
import { useCallback, useEffect, useRef, useState } from 'react';
import { getCachedBlob } from '@/player/audio-cache';
import { uploadLocalFile } from '@/services/ai';
import {
  getPublicChannels,
  postChannelLike,
  publishChannel,
  reportChannel,
  setTrackAudioUrl,
  unpublishChannel,
  type ChannelMeta,
  type Playlist,
  type ReportReason,
} from '@/services/community';
import { errorText } from '../playlists/rules';
import type { CloudPlaylists } from '../playlists/useCloudPlaylists';
import { initialPublishForm, REPORT_CLOSE_MS, REPORT_DETAILS_MAX, submitPublish } from './publish';
import { flipLike, likeStateOf, readCommunityChannels, readStats } from './rules';
import type { ChannelsState } from './useChannels';

export interface ReportState {
  target: { id: string; name: string };
  reason: ReportReason | '';
  details: string;
  sending: boolean;
  submitted: boolean;
  /** The last send was refused or did not reach the service. */
  failed: boolean;
}

export function useCommunityActions(
  channels: Pick<ChannelsState, 'community' | 'setCommunity' | 'stats' | 'setStats'>,
  cloud: Pick<CloudPlaylists, 'playlists' | 'setPlaylists' | 'setError'>,
  user: User | null,
) {
  const { setCommunity, setStats } = channels;
  const { setPlaylists, setError } = cloud;
  const latest = useRef({ channels, cloud, user });
  latest.current = { channels, cloud, user };

  // ---- likes
  const [likeInFlight, setLikeInFlight] = useState<string | null>(null);

  const toggleChannelLike = useCallback(
    async (key: string) => {
      if (!latest.current.user) return;
      const previous = likeStateOf(key, latest.current.channels.stats, latest.current.channels.community);
      const show = (state: { totalLikes: number; hasLiked: boolean }) => {
        setStats((stats) => ({ ...stats, [key]: state }));
        setCommunity((list) => (list.some((c) => c.id === key) ? list.map((c) => (c.id === key ? { ...c, ...state } : c)) : list));
      };
      show(flipLike(previous));
      setLikeInFlight(key);
      try {
        show(readStats(await postChannelLike(key, previous.hasLiked)));
      } catch {
        show(previous);
      } finally {
        // A later like on another channel owns the mark now.
        setLikeInFlight((mark) => (mark === key ? null : mark));
      }
    },
    [setCommunity, setStats],
  );

  // ---- publish and unpublish
  const [published, setPublished] = useState<ReadonlySet<string>>(() => new Set());
  const publishedRef = useRef(published);
  publishedRef.current = published;
  const [busyPlaylist, setBusyPlaylist] = useState<string | null>(null);
  const [publishTarget, setPublishTarget] = useState<Playlist | null>(null);
  const [publishOpen, setPublishOpen] = useState(false);
  const [publishForm, setPublishForm] = useState<ChannelMeta>(() => initialPublishForm(''));

  /** The dialog's publish runs (its uploads can take a while); it closes once done. */
  const [publishing, setPublishing] = useState(false);
  /** Titles of the local tracks a publish had to leave out; the dialog names them. */
  const [leftOut, setLeftOut] = useState<string[] | null>(null);

  const openPublish = useCallback((playlist: Playlist) => {
    setPublishForm(initialPublishForm(playlist.name));
    setPublishTarget(playlist);
    setLeftOut(null);
    setPublishOpen(true);
  }, []);
  const closePublish = useCallback(() => {
    setPublishOpen(false);
    setLeftOut(null);
  }, []);

  const clearBusy = (id: string) => setBusyPlaylist((busy) => (busy === id ? null : busy));

  const publish = useCallback(async () => {
    const target = publishTarget;
    const signedIn = latest.current.user;
    if (!target || !signedIn) return;
    const form = publishForm;
    setBusyPlaylist(target.id);
    setPublishing(true);
    const ownPlaylists = latest.current.cloud.playlists;
    const tracks = ownPlaylists.find((p) => p.id === target.id)?.tracks ?? target.tracks;
    try {
      const result = await submitPublish(target.id, tracks, form, signedIn.uid, new Set(ownPlaylists.map((p) => p.id)), {
        upload: uploadLocalFile,
        readCached: getCachedBlob,
        storeUrl: setTrackAudioUrl,
        publish: publishChannel,
        publicChannels: getPublicChannels,
        replaceUrl: (playlistId, trackId, url) =>
          setPlaylists((all) =>
            all.map((p) => (p.id !== playlistId ? p : { ...p, tracks: p.tracks.map((t) => (t.id === trackId ? { ...t, audioUrl: url } : t)) })),
          ),
      });
      setPublished((set) => new Set(set).add(target.id));
      setCommunity(readCommunityChannels(result.channels));
      setStats((stats) => (stats[target.id] ? stats : { ...stats, [target.id]: { totalLikes: 0, hasLiked: false } }));
      if (result.leftOut.length > 0) setLeftOut(result.leftOut.map((track) => (typeof track.title === 'string' && track.title !== '' ? track.title : track.id)));
      else setPublishOpen(false);
    } catch (failure) {
      setPublishOpen(false);
      setError(errorText(failure, 'Failed to publish channel'));
    } finally {
      setPublishing(false);
      clearBusy(target.id);
    }
  }, [publishTarget, publishForm, setCommunity, setError, setPlaylists, setStats]);

  /** Takes the playlist's channel down: the request, then the published set and the community list. */
  const takeDown = useCallback(
    async (playlistId: string) => {
      await unpublishChannel(playlistId);
      setPublished((set) => {
        const next = new Set(set);
        next.delete(playlistId);
        return next;
      });
      setCommunity((list) => list.filter((c) => c.id !== playlistId));
    },
    [setCommunity],
  );

  const unpublishPlaylist = useCallback(
    async (playlistId: string) => {
      if (!latest.current.user) return;
      setBusyPlaylist(playlistId);
      setPublishOpen(false);
      try {
        await takeDown(playlistId);
      } catch (failure) {
        setError(errorText(failure, 'Failed to unpublish'));
      } finally {
        clearBusy(playlistId);
      }
    },
    [setError, takeDown],
  );

  /**
   * Before a playlist is deleted its channel comes down, so that no channel
   * outlives its playlist. A playlist counts as published when this sidebar
   * published it or the community list names it. A refused unpublish throws,
   * and the playlist is then not deleted.
   */
  const unpublishBeforeDelete = useCallback(
    async (playlistId: string) => {
      const listed = latest.current.channels.community.some((channel) => channel.id === playlistId);
      if (!publishedRef.current.has(playlistId) && !listed) return;
      await takeDown(playlistId);
    },
    [takeDown],
  );

  // ---- reports
  const [report, setReport] = useState<ReportState | null>(null);
  const [reportedKey, setReportedKey] = useState<string | null>(null);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(closeTimer.current), []);

  const openReport = useCallback((id: string, name: string) => {
    // A thank-you view's timer must not close this new dialog; its mark ends here.
    clearTimeout(closeTimer.current);
    setReportedKey(null);
    setReport({ target: { id, name }, reason: '', details: '', sending: false, submitted: false, failed: false });
  }, []);
  // Closing early leaves the thank-you timer running: it still clears the mark.
  const closeReport = useCallback(() => setReport(null), []);
  const setReportReason = useCallback((reason: ReportReason | '') => setReport((r) => (r ? { ...r, reason } : r)), []);
  const setReportDetails = useCallback(
    (details: string) => setReport((r) => (r ? { ...r, details: details.slice(0, REPORT_DETAILS_MAX) } : r)),
    [],
  );

  const submitReport = useCallback(async () => {
    const current = report;
    const signedIn = latest.current.user;
    if (!current || current.reason === '' || current.sending || !signedIn) return;
    const { target, reason, details } = current;
    setReport((r) => (r ? { ...r, sending: true, failed: false } : r));
    try {
      const token = await signedIn.getIdToken();
      await reportChannel({ channelId: target.id, channelName: target.name, reason, details }, token);
      setReportedKey(target.id);
      setReport((r) => (r ? { ...r, sending: false, submitted: true } : r));
      clearTimeout(closeTimer.current);
      closeTimer.current = setTimeout(() => {
        setReport(null);
        setReportedKey(null);
      }, REPORT_CLOSE_MS);
    } catch {
      // The dialog says so and keeps its values for another try.
      setReport((r) => (r ? { ...r, sending: false, failed: true } : r));
    }
  }, [report]);

  return {
    likeInFlight,
    toggleChannelLike,
    published,
    busyPlaylist,
    publishOpen,
    publishing,
    leftOut,
    publishTarget,
    publishForm,
    setPublishForm,
    openPublish,
    closePublish,
    publish,
    unpublishPlaylist,
    unpublishBeforeDelete,
    report,
    reportedKey,
    openReport,
    closeReport,
    setReportReason,
    setReportDetails,
    submitReport,
  };
}

export type CommunityActions = ReturnType<typeof useCommunityActions>;
