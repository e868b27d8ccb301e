'use client';
// State of the Channel tab, held by the sidebar so that it outlives the tab:
// the community list and like stats (fetched once), the user's own channels,
// play totals, the expanded row and the two dialogs.
import { useCallback, useEffect, useRef, useState } from 'react';
import { getChannelStats, getPublicChannels, type ChannelStats, type CommunityChannel } from '@/services/community';
import {
  channelColors,
  loadUserChannels,
  makeUserChannel,
  readCommunityChannels,
  readStats,
  STATS_SLUGS,
  storeUserChannels,
  type UserChannel,
} from './rules';

/**
 * `authReady` turns true once the auth service has reported its first state,
 * and `userId` is then the remembered user's id, if any.
 */
export function useChannels(authReady: boolean, userId: string | undefined) {
  const [community, setCommunity] = useState<CommunityChannel[]>([]);
  const [stats, setStats] = useState<Record<string, ChannelStats>>({});
  const [playTotals, setPlayTotals] = useState<Record<string, number>>({});
  const [expandedKey, setExpandedKey] = useState<string | null>(null);
  const [userChannels, setUserChannels] = useState<UserChannel[]>(loadUserChannels);

  const [allOpen, setAllOpen] = useState(false);
  const [allQuery, setAllQuery] = useState('');
  const [allPage, setAllPage] = useState(0);

  const [createOpen, setCreateOpen] = useState(false);
  const [createName, setCreateName] = useState('');
  const [createLabel, setCreateLabel] = useState('');
  const [createColour, setCreateColour] = useState<string>(channelColors[0]);

  // Once per sidebar: the community list for the user known once the auth
  // state has settled (before that a remembered user is not known yet and
  // every channel would read as not liked), then the built-in channels' stats.
  const fetched = useRef(false);
  const userIdRef = useRef(userId);
  userIdRef.current = userId;
  useEffect(() => {
    if (!authReady || fetched.current) return;
    fetched.current = true;
    let alive = true;
    const userId = userIdRef.current;
    void (async () => {
      try {
        const channels = readCommunityChannels(await getPublicChannels(userId));
        if (!alive || channels.length === 0) return;
        setCommunity(channels);
        const answered = await getChannelStats(STATS_SLUGS, userId);
        if (!alive) return;
        const read = Object.fromEntries(Object.entries(answered ?? {}).map(([key, value]) => [key, readStats(value)]));
        setStats((current) => ({ ...current, ...read }));
      } catch {
        // Not shown: the list or the stats stay as they were.
      }
    })();
    return () => {
      alive = false;
      fetched.current = false;
    };
  }, [authReady]);

  const toggleExpanded = useCallback((key: string) => setExpandedKey((open) => (open === key ? null : key)), []);

  const reportTotal = useCallback(
    (key: string, total: number) => setPlayTotals((totals) => (totals[key] === total ? totals : { ...totals, [key]: total })),
    [],
  );

  const openAll = useCallback(() => {
    setAllQuery('');
    setAllOpen(true);
  }, []);
  const typeAllQuery = useCallback((query: string) => {
    setAllQuery(query);
    setAllPage(0);
  }, []);

  const createUserChannel = useCallback(() => {
    const channel = makeUserChannel(createName, createLabel, createColour, Date.now());
    if (!channel) return;
    setUserChannels((list) => {
      const next = [channel, ...list];
      storeUserChannels(next);
      return next;
    });
    setCreateName('');
    setCreateLabel('');
    setCreateColour(channelColors[0]);
    setCreateOpen(false);
  }, [createName, createLabel, createColour]);

  const deleteUserChannel = useCallback((id: string) => {
    setUserChannels((list) => {
      const next = list.filter((channel) => channel.id !== id);
      storeUserChannels(next);
      return next;
    });
  }, []);

  return {
    community,
    setCommunity,
    stats,
    setStats,
    playTotals,
    reportTotal,
    expandedKey,
    toggleExpanded,
    userChannels,
    deleteUserChannel,
    all: { open: allOpen, query: allQuery, page: allPage, openAll, close: () => setAllOpen(false), setQuery: typeAllQuery, setPage: setAllPage },
    create: {
      open: createOpen,
      name: createName,
      label: createLabel,
      colour: createColour,
      show: () => setCreateOpen(true),
      close: () => setCreateOpen(false),
      setName: setCreateName,
      setLabel: setCreateLabel,
      setColour: setCreateColour,
      submit: createUserChannel,
    },
  };
}

export type ChannelsState = ReturnType<typeof useChannels>;
