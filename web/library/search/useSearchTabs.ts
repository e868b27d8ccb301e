'use client';
// State and handlers of the Search and Import tabs. The sidebar holds them,
// so the query, the rows, the selection and the pasted link survive a tab
// switch and a closed drawer.
import { useCallback, useRef, useState } from 'react';
import type { Track } from '@/player/track';
import { errorText } from '@/player/feed/cloudPlaylists';
import { searchYoutube, type YoutubeSearchItem } from '@/services/ai';
import { linkTrack, searchResultTrack } from '../links';

export const SEARCH_FAILED = 'Search failed';
export const INVALID_LINK = {
  en: 'Invalid URL. Only YouTube and Facebook Reel links are supported.',
  vi: 'URL không hợp lệ. Chỉ hỗ trợ YouTube và Facebook Reel.',
} as const;

export type LinkMode = 'play' | 'add';

/** The rows of an answer: an answer that is not a list gives none. */
function readResults(answer: unknown): YoutubeSearchItem[] {
  return Array.isArray(answer) ? (answer.filter((item) => typeof item === 'object' && item !== null) as YoutubeSearchItem[]) : [];
}

interface Options {
  isVietnamese: boolean;
  onPlayTracks: (tracks: Track[], startIndex?: number) => void;
  onClose: () => void;
  /** Opens the Add-to-Playlist dialog; a video id given is marked once the add succeeds. */
  openAddDialog: (track: Track, videoId?: string) => void;
  /** The search operation (the AI service's by default). */
  search?: (query: string) => Promise<YoutubeSearchItem[]>;
}

export function useSearchTabs({ isVietnamese, onPlayTracks, onClose, openAddDialog, search = searchYoutube }: Options) {
  const [query, setQuery] = useState('');
  const [results, setResults] = useState<YoutubeSearchItem[]>([]);
  const [searching, setSearching] = useState(false);
  const [error, setError] = useState('');
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const queryRef = useRef(query);
  queryRef.current = query;
  // Only the latest search's answer is kept: an older one arriving later is dropped.
  const latestSearch = useRef(0);

  const runSearch = useCallback(async () => {
    const trimmed = queryRef.current.trim();
    if (trimmed === '') return;
    const run = ++latestSearch.current;
    setSearching(true);
    setError('');
    setResults([]);
    try {
      const answer = await search(trimmed);
      if (run === latestSearch.current) setResults(readResults(answer));
    } catch (failure) {
      if (run === latestSearch.current) setError(errorText(failure, SEARCH_FAILED));
    } finally {
      if (run === latestSearch.current) setSearching(false);
    }
  }, [search]);

  const toggleSelected = useCallback((videoId: string) => setSelectedId((selected) => (selected === videoId ? null : videoId)), []);

  const playSearchResult = useCallback(
    (item: YoutubeSearchItem) => {
      onPlayTracks([searchResultTrack(item)], 0);
      onClose();
    },
    [onPlayTracks, onClose],
  );

  const openAddDialogForSearchResult = useCallback(
    (item: YoutubeSearchItem) => openAddDialog(searchResultTrack(item), item.youtube_id),
    [openAddDialog],
  );

  const [linkText, setLinkText] = useState('');
  const [linkError, setLinkError] = useState('');
  const linkRef = useRef(linkText);
  linkRef.current = linkText;

  const editLink = useCallback((text: string) => {
    setLinkText(text);
    setLinkError('');
  }, []);

  const submitLink = useCallback(
    (mode: LinkMode) => {
      const text = linkRef.current.trim();
      setLinkError('');
      if (text === '') return;
      const track = linkTrack(text);
      if (!track) {
        setLinkError(isVietnamese ? INVALID_LINK.vi : INVALID_LINK.en);
        return;
      }
      if (mode === 'play') {
        onPlayTracks([track], 0);
        onClose();
      } else {
        openAddDialog(track);
      }
      linkRef.current = '';
      setLinkText('');
    },
    [isVietnamese, onPlayTracks, onClose, openAddDialog],
  );

  return {
    search: { query, setQuery, results, searching, error, selectedId, runSearch, toggleSelected, playSearchResult, openAddDialogForSearchResult },
    link: { linkText, linkError, editLink, submitLink },
  };
}

export type SearchTabState = ReturnType<typeof useSearchTabs>['search'];
export type LinkImportState = ReturnType<typeof useSearchTabs>['link'];
