'use client';
// The library sidebar: the panel at the left of the player screen from which
// the user picks what the feed plays. A drawer on narrow screens, pinned
// beside the feed on wide ones; resizable; four tabs, and on touch devices
// its own Shorts and TikTok Music lists.
import { memo, useCallback, useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { createPortal } from 'react-dom';
import { accentPalette, sidebarGradient } from '@/app/providers/accentPalette';
import { useTheme } from '@/app/providers/ThemeProvider';
import { useZelmorAuth } from '@/app/providers/ZelmorAuthProvider';
import { PLAY_CONTEXT_KEY } from '@/player/playContext';
import { readJson } from '@/player/storage';
import type { Track } from '@/player/track';
import { AllChannelsDialog, CreateChannelDialog } from './channels/ChannelDialogs';
import { ChannelTab } from './channels/ChannelTab';
import { PublishChannelDialog, PublishToggle, ReportChannelDialog } from './channels/CommunityDialogs';
import { allChannelEntries } from './channels/rules';
import { useChannels } from './channels/useChannels';
import { useCommunityActions } from './channels/useCommunityActions';
import { ModeRow, SidebarHeader, TabBar } from './frame/FrameParts';
import { panelGeometry } from './frame/geometry';
import { useAccentRotation, useHoverCard, useMounted, useNarrow, usePanelResize } from './frame/hooks';
import { SidebarHoverCard } from './frame/SidebarHoverCard';
import { firstTab, type TabId } from './frame/tabs';
import { AddToPlaylistDialog, DeletePlaylistDialog, TrackContextMenu } from './playlists/dialogs';
import { mergeLocalLibrary } from './playlists/localMerge';
import { PlaylistTab } from './playlists/PlaylistTab';
import type { Playlist } from '@/services/community';
import { BROWSER_ACCEPT } from './playlists/upload';
import { useCloudPlaylists } from './playlists/useCloudPlaylists';
import { usePlaylistManager } from './playlists/usePlaylistManager';
import { useUpload } from './playlists/useUpload';
import { ImportTab } from './search/ImportTab';
import { SearchTab } from './search/SearchTab';
import { useSearchTabs } from './search/useSearchTabs';
import type { ContentLanguage } from './touch/shorts';
import { SidebarShortsList, TiktokMusicList, useTiktokMusic } from './touch/TouchLists';
import type { LibrarySidebarProps } from './types';

export type { LibrarySidebarProps } from './types';

type ShownList = 'shorts' | 'tiktok' | null;

/** What the panel keeps across users: its frame's state and the chosen tab. */
interface FrameChoice {
  mounted: boolean;
  narrow: boolean;
  accent: number;
  width: number;
  startResize: (event: ReactMouseEvent) => void;
  activeTab: TabId;
  setActiveTab: (tab: TabId) => void;
}

/**
 * Everything the sidebar holds for one user (playlists, dialogs, uploads,
 * search, community likes) lives in one body keyed by the user's id: when the
 * user signs out or another signs in, all of it starts anew, so the next
 * person at the computer sees nothing of the last one's. Only the panel's
 * frame (width, accent, tab) carries over.
 */
function LibrarySidebar(props: LibrarySidebarProps) {
  const { user } = useZelmorAuth();
  const mounted = useMounted();
  const narrow = useNarrow();
  const { width, startResize } = usePanelResize();
  const { accentIndex } = useTheme();
  const accent = useAccentRotation(accentIndex);
  const [activeTab, setActiveTab] = useState<TabId>(() => firstTab(readJson(PLAY_CONTEXT_KEY)));
  const frame = { mounted, narrow, accent, width, startResize, activeTab, setActiveTab };
  return <SidebarBody key={user?.uid ?? ''} {...props} frame={frame} />;
}

// The screens hand the same props object while none of its fields changes:
// the sidebar then skips the screen's frequent renders (the playing track's
// position, a slide change's start).
export default memo(LibrarySidebar);

function SidebarBody(props: LibrarySidebarProps & { frame: FrameChoice }) {
  const {
    isOpen,
    onClose,
    onPlayTracks,
    isVietnamese,
    desktopPinned = false,
    desktopCollapsed = false,
    isShuffle = true,
    leftOffset,
    topOffset = 0,
  } = props;
  const { mounted, narrow, accent, width, startResize, activeTab, setActiveTab } = props.frame;
  const accentColour = accentPalette[accent]?.accent ?? accentPalette[0].accent;
  const background = sidebarGradient(accent);
  const { user, signIn, isInitialized } = useZelmorAuth();
  const { card, showCard, hideCard } = useHoverCard();

  const [shownList, setShownList] = useState<ShownList>(null);
  const [shortsLang, setShortsLang] = useState<ContentLanguage>('vi');
  const tiktok = useTiktokMusic(shownList === 'tiktok');

  const cloud = useCloudPlaylists(isOpen, desktopPinned, user);
  // The delete of a published playlist takes its channel down first.
  const unpublishFirst = useRef<(playlistId: string) => Promise<void>>(async () => {});
  const manager = usePlaylistManager(cloud, { beforeDelete: (playlistId) => unpublishFirst.current(playlistId) });
  const channelState = useChannels(isInitialized, user?.uid);
  const communityActions = useCommunityActions(channelState, cloud, user);
  unpublishFirst.current = communityActions.unpublishBeforeDelete;

  // The stored local library becomes one playlist, named in the UI's
  // language. Its module is loaded the first time it is needed.
  useEffect(() => {
    let current = true;
    import('./localLibrary')
      .then(({ getLocalPlaylists, saveLocalPlaylists }) => {
        if (!current) return;
        const merged = mergeLocalLibrary(getLocalPlaylists(), isVietnamese, Date.now());
        if (!merged) return;
        try {
          saveLocalPlaylists([merged]);
        } catch {
          // Storage refused the write (quota): the stored library stays as it was.
        }
      })
      .catch(() => {});
    return () => {
      current = false;
    };
  }, [isVietnamese]);

  const selectTab = useCallback(
    (tab: TabId) => {
      setActiveTab(tab);
      setShownList(null);
    },
    [setActiveTab],
  );

  const fileInput = useRef<HTMLInputElement>(null);
  const upload = useUpload(
    {
      setError: cloud.setError,
      showPlaylistsTab: () => selectTab('playlists'),
      playlistCreated: manager.showCreated,
      loadPlaylists: cloud.loadPlaylists,
      expand: manager.expand,
    },
    fileInput,
  );

  const pressShorts = () => {
    if (props.onOpenShorts) {
      props.onOpenShorts();
      if (narrow) onClose();
    } else {
      setShownList((shown) => (shown === 'shorts' ? null : 'shorts'));
    }
  };
  const pressTikTok = () => {
    if (props.onOpenTikTok) {
      props.onOpenTikTok();
      if (narrow) onClose();
    } else {
      setShownList((shown) => (shown === 'tiktok' ? null : 'tiktok'));
    }
  };

  const playPlaylist = useCallback(
    (playlist: Playlist, startIndex: number) => {
      onPlayTracks(playlist.tracks, startIndex, playlist.id, playlist.name);
      onClose();
    },
    [onPlayTracks, onClose],
  );

  const { loadPlaylists } = cloud;
  const retryLoad = useCallback(() => void loadPlaylists(), [loadPlaylists]);

  const signInFromTab = useCallback(() => {
    // The sign-in reports its own failures.
    signIn().catch(() => {});
  }, [signIn]);

  const openAddDialog = manager.openAddDialog;
  const searchTabs = useSearchTabs({ isVietnamese, onPlayTracks, onClose, openAddDialog });
  const saveShort = useCallback((track: Track, videoId: string) => openAddDialog(track, videoId), [openAddDialog]);
  const saveTiktok = useCallback((track: Track) => openAddDialog(track), [openAddDialog]);

  if (!mounted || (!desktopPinned && !isOpen)) return null;

  const geometry = panelGeometry({ narrow, width, leftOffset, topOffset, isOpen, desktopCollapsed });
  const { openPublish, unpublishPlaylist } = communityActions;
  const publishToggle =
    user === null
      ? undefined
      : (playlist: Playlist) => {
          const published = communityActions.published.has(playlist.id);
          // An empty playlist cannot be published, but a published one keeps its toggle so that it can come down.
          if (playlist.tracks.length === 0 && !published) return null;
          return (
            <PublishToggle
              published={published}
              busy={communityActions.busyPlaylist === playlist.id}
              isVietnamese={isVietnamese}
              onPublish={() => openPublish(playlist)}
              onUnpublish={() => void unpublishPlaylist(playlist.id)}
            />
          );
        };
  const deleting = manager.deleteId === null ? undefined : cloud.playlists.find((playlist) => playlist.id === manager.deleteId);

  let content;
  if (shownList === 'shorts') {
    content = (
      <SidebarShortsList lang={shortsLang} isVietnamese={isVietnamese} savedVideos={manager.savedVideos} onPlayTracks={onPlayTracks} onSave={saveShort} />
    );
  } else if (shownList === 'tiktok') {
    content = (
      <TiktokMusicList
        tracks={tiktok.tracks}
        loading={tiktok.loading}
        isVietnamese={isVietnamese}
        onShuffle={tiktok.shuffleAgain}
        onPlayTracks={onPlayTracks}
        onSave={saveTiktok}
      />
    );
  } else if (activeTab === 'playlists') {
    content = (
      <PlaylistTab
        manager={manager}
        playlists={cloud.playlists}
        loading={cloud.loading}
        error={cloud.error}
        loadFailed={cloud.loadFailed}
        onRetry={retryLoad}
        signedIn={user !== null}
        accent={accentColour}
        currentTrackId={props.currentTrackId}
        isShuffle={isShuffle}
        isVietnamese={isVietnamese}
        upload={upload.upload}
        onPickFiles={upload.pick}
        onUploadTarget={upload.setTarget}
        onUploadName={upload.setName}
        onUploadCancel={upload.cancel}
        onUploadSave={upload.save}
        onSignIn={signInFromTab}
        onToggleShuffle={props.onToggleShuffle}
        onPlay={playPlaylist}
        onHover={showCard}
        onLeave={hideCard}
        publishToggle={publishToggle}
      />
    );
  } else if (activeTab === 'channels') {
    content = (
      <ChannelTab
        state={channelState}
        actions={communityActions}
        channels={props.channels}
        selectedChannelSlug={props.selectedChannelSlug}
        onSelectChannel={props.onSelectChannel}
        onPlayTracks={onPlayTracks}
        onLoadChannelTracks={props.onLoadChannelTracks}
        isDark={props.isDark}
        currentTrackId={props.currentTrackId}
        isVietnamese={isVietnamese}
        signedIn={user !== null}
        onHover={showCard}
        onLeave={hideCard}
      />
    );
  } else if (activeTab === 'search') {
    content = <SearchTab state={searchTabs.search} savedVideos={manager.savedVideos} isVietnamese={isVietnamese} />;
  } else if (activeTab === 'import') {
    content = <ImportTab state={searchTabs.link} isVietnamese={isVietnamese} onOpenPlaylists={() => selectTab('playlists')} />;
  } else {
    content = <div data-tab-view={activeTab} />;
  }

  return createPortal(
    <>
      {isOpen && narrow ? (
        <div className="fixed inset-0 z-[399]" style={{ background: 'rgba(0,0,0,0.4)' }} onClick={onClose} data-sidebar-backdrop="" />
      ) : null}
      <aside
        className="fixed bottom-0 z-[400] flex flex-col shadow-2xl transition-transform duration-300"
        style={{
          top: geometry.top,
          left: geometry.left,
          width: geometry.width,
          background,
          borderRight: '1px solid rgba(255,255,255,0.1)',
          transform: geometry.shown ? 'translateX(0)' : 'translateX(-100%)',
        }}
        data-library-sidebar=""
        data-shown={geometry.shown ? 'true' : 'false'}
        data-accent-index={accent}
      >
        <SidebarHeader
          narrow={narrow}
          onClose={onClose}
          shortsLanguage={shownList === 'shorts' ? shortsLang : null}
          onShortsLanguage={setShortsLang}
        />
        <ModeRow
          shortsActive={props.isShortsActive === true || shownList === 'shorts'}
          tiktokActive={props.isTikTokActive === true || shownList === 'tiktok'}
          onShorts={pressShorts}
          onTikTok={pressTikTok}
        />
        <TabBar active={shownList === null ? activeTab : null} isVietnamese={isVietnamese} onSelect={selectTab} />
        <div className="min-h-0 flex-1 overflow-y-auto" data-sidebar-content="">
          {content}
        </div>
        <input
          ref={fileInput}
          type="file"
          accept={BROWSER_ACCEPT}
          multiple
          className="hidden"
          onChange={(event) => upload.chosen(event.currentTarget)}
          data-upload-input=""
        />
        {!narrow ? (
          <div className="group absolute bottom-0 right-0 top-0 w-1.5 translate-x-1/2 cursor-col-resize" onMouseDown={startResize} data-resize-handle="">
            <div className="mx-auto h-full w-px bg-white/10 transition-all group-hover:w-[3px] group-hover:bg-indigo-500" />
          </div>
        ) : null}
      </aside>
      {card && !narrow ? <SidebarHoverCard card={card} leftOffset={leftOffset} width={geometry.width} isVietnamese={isVietnamese} /> : null}
      {manager.menu ? (
        <TrackContextMenu
          menu={manager.menu}
          isVietnamese={isVietnamese}
          onClose={() => manager.setMenu(null)}
          onRename={manager.startRename}
          onAddElsewhere={manager.addFromMenu}
        />
      ) : null}
      {deleting ? (
        <DeletePlaylistDialog
          name={deleting.name}
          isVietnamese={isVietnamese}
          onCancel={() => manager.setDeleteId(null)}
          onDelete={() => void manager.deletePlaylistConfirmed()}
        />
      ) : null}
      {manager.dialogOpen ? (
        <AddToPlaylistDialog
          track={manager.pendingTrack}
          playlists={cloud.playlists}
          accent={accentColour}
          background={background}
          isVietnamese={isVietnamese}
          error={manager.addError}
          loadError={cloud.loadFailed ? cloud.error : ''}
          onRetry={retryLoad}
          onClose={manager.closeAddDialog}
          onPick={(playlist) => void manager.addPendingTrackTo(playlist)}
        />
      ) : null}
      {channelState.all.open ? (
        <AllChannelsDialog
          entries={allChannelEntries(props.channels, channelState.userChannels, channelState.community)}
          query={channelState.all.query}
          page={channelState.all.page}
          selectedChannelSlug={props.selectedChannelSlug}
          isVietnamese={isVietnamese}
          onQuery={channelState.all.setQuery}
          onPage={channelState.all.setPage}
          onPick={(key) => {
            props.onSelectChannel(key);
            channelState.all.close();
          }}
          onClose={channelState.all.close}
        />
      ) : null}
      {channelState.create.open ? (
        <CreateChannelDialog
          name={channelState.create.name}
          label={channelState.create.label}
          colour={channelState.create.colour}
          isVietnamese={isVietnamese}
          onName={channelState.create.setName}
          onLabel={channelState.create.setLabel}
          onColour={channelState.create.setColour}
          onCreate={channelState.create.submit}
          onClose={channelState.create.close}
        />
      ) : null}
      {communityActions.publishOpen && communityActions.publishTarget ? (
        <PublishChannelDialog
          playlistName={communityActions.publishTarget.name}
          form={communityActions.publishForm}
          isVietnamese={isVietnamese}
          publishing={communityActions.publishing}
          leftOut={communityActions.leftOut}
          onForm={communityActions.setPublishForm}
          onPublish={() => void communityActions.publish()}
          onClose={communityActions.closePublish}
        />
      ) : null}
      {communityActions.report ? (
        <ReportChannelDialog
          report={communityActions.report}
          isVietnamese={isVietnamese}
          onReason={communityActions.setReportReason}
          onDetails={communityActions.setReportDetails}
          onSubmit={() => void communityActions.submitReport()}
          onClose={communityActions.closeReport}
        />
      ) : null}
    </>,
    document.body,
  );
}
