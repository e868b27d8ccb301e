// The Playlist tab inside the sidebar, over an in-memory community service
// that behaves like the real one: it answers from its own list and fires the
// change event after every successful change.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { act, cleanup, fireEvent } from '@testing-library/react';
import type { LibrarySidebarProps } from '@/library/types';
import type { Track } from '@/player/track';
import { mountSidebar } from './mountSidebar';

interface StoredPlaylist {
  id: string;
  name: string;
  tracks: Track[];
}

const service = vi.hoisted(() => {
  const state = { playlists: [] as StoredPlaylist[], failWith: null as string | null, calls: [] as unknown[][] };
  const changed = () => window.dispatchEvent(new CustomEvent('music-playlists-updated'));
  const step = async (name: string, ...args: unknown[]) => {
    state.calls.push([name, ...args]);
    if (state.failWith !== null) throw new Error(state.failWith);
  };
  const find = (id: string) => state.playlists.find((p) => p.id === id)!;
  return {
    state,
    module: {
      PLAYLISTS_UPDATED_EVENT: 'music-playlists-updated',
      listPlaylists: async () => structuredClone(state.playlists),
      createPlaylist: async (name: string) => {
        await step('create', name);
        const created = { id: `p${state.playlists.length + 1}`, name, tracks: [] };
        state.playlists.unshift(created);
        changed();
        return structuredClone(created);
      },
      deletePlaylist: async (id: string) => {
        await step('delete', id);
        state.playlists = state.playlists.filter((p) => p.id !== id);
        changed();
      },
      addTrackToPlaylist: async (id: string, track: Track) => {
        await step('add', id, track.id);
        const playlist = find(id);
        if (!playlist.tracks.some((t) => t.id === track.id)) playlist.tracks.unshift(track);
        changed();
      },
      removeTrackFromPlaylist: async (id: string, trackId: string) => {
        await step('remove', id, trackId);
        const playlist = find(id);
        playlist.tracks = playlist.tracks.filter((t) => t.id !== trackId);
        changed();
      },
      renameTrack: async (id: string, trackId: string, title: string) => {
        await step('rename', id, trackId, title);
        const track = find(id).tracks.find((t) => t.id === trackId);
        if (track) track.title = title;
        changed();
      },
    },
  };
});

vi.mock('@/services/community', () => service.module);
const signedInUser = { uid: 'u1' };
vi.mock('@/app/providers/ZelmorAuthProvider', () => ({ useZelmorAuth: () => ({ user: signedInUser, signIn: async () => {} }) }));

const track = (id: string, title: string, artist = 'Band'): Track => ({ id, title, artist, audioUrl: `yt:${id}`, durationSec: 65, source: 'youtube' });

beforeEach(() => {
  localStorage.setItem('music_last_ctx', JSON.stringify({ type: 'playlist', id: 'x', tracks: [] }));
  service.state.failWith = null;
  service.state.calls = [];
  service.state.playlists = [
    { id: 'pa', name: 'Rainy <b>day</b>', tracks: [track('a1', 'Rain One'), track('a2', 'Sun'), track('a3', 'Rain Two'), track('a4', 'Cloud', 'Rain Band'), track('a5', 'Rain Five')] },
    { id: 'pb', name: 'Beta', tracks: [track('b1', 'Rain Elsewhere')] },
    { id: 'pc', name: 'Empty', tracks: [] },
  ];
});

afterEach(() => {
  cleanup();
  localStorage.clear();
});

const $ = (selector: string) => document.body.querySelector(selector) as HTMLElement | null;
const $$ = (selector: string) => [...document.body.querySelectorAll(selector)] as HTMLElement[];
const settle = () => act(async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
});

async function mount(overrides: Partial<LibrarySidebarProps> = {}) {
  const props = mountSidebar({ selectedChannelSlug: 'playlist', desktopPinned: true, ...overrides });
  await settle();
  return props;
}

const row = (id: string) => $(`[data-playlist-row="${id}"]`)!;
const expand = (id: string) => fireEvent.click(row(id).querySelector('[data-playlist-head]')!);

describe('playlist rows', () => {
  test('names are text; counts read in either language; delete only on an empty playlist', async () => {
    await mount();
    expect(row('pa').querySelector('[data-playlist-name]')?.textContent).toBe('Rainy <b>day</b>');
    expect(row('pa').querySelector('b')).toBeNull();
    expect(row('pa').querySelector('[data-playlist-count]')?.textContent).toBe('5 tracks');
    expect($$('[data-delete-playlist]').map((b) => b.closest('[data-playlist-row]')?.getAttribute('data-playlist-row'))).toEqual(['pc']);
    cleanup();
    await mount({ isVietnamese: true });
    expect(row('pb').querySelector('[data-playlist-count]')?.textContent).toBe('1 bài');
  });

  test.each([
    { isVietnamese: false, card: '3 tracks' },
    { isVietnamese: true, card: '3 bài hát' },
  ])('the hover card at left 330 reads "$card"; it clears 80 ms after leaving', async ({ isVietnamese, card }) => {
    service.state.playlists[1].tracks.push(track('b2', 'x'), track('b3', 'y'));
    await mount({ leftOffset: 0, isVietnamese });
    vi.useFakeTimers();
    try {
      fireEvent.mouseEnter(row('pb').querySelector('[data-playlist-head]')!);
      expect($('[data-hover-card]')?.style.left).toBe('330px');
      expect($('[data-hover-count]')?.textContent).toBe(card);
      fireEvent.mouseLeave(row('pb').querySelector('[data-playlist-head]')!);
      act(() => vi.advanceTimersByTime(79));
      fireEvent.mouseEnter(row('pa').querySelector('[data-playlist-head]')!);
      act(() => vi.advanceTimersByTime(100));
      expect($('[data-hover-card] p')?.textContent).toBe('Rainy <b>day</b>');
      fireEvent.mouseLeave(row('pa').querySelector('[data-playlist-head]')!);
      act(() => vi.advanceTimersByTime(80));
      expect($('[data-hover-card]')).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  test('removing the last track shows the delete button', async () => {
    await mount();
    expand('pb');
    fireEvent.click(row('pb').querySelector('[data-remove-track]')!);
    await settle();
    expect(service.state.calls).toEqual([['remove', 'pb', 'b1']]);
    expect(row('pb').querySelector('[data-delete-playlist]')).not.toBeNull();
    expect(row('pb').textContent).toContain('Empty playlist');
  });

  test('a query filters only its playlist; a drawn row plays the whole playlist from its place', async () => {
    const props = await mount();
    expand('pa');
    fireEvent.change(row('pa').querySelector('[data-track-query]')!, { target: { value: 'RAIN' } });
    const drawn = [...row('pa').querySelectorAll('[data-track-row]')];
    expect(drawn.map((r) => r.getAttribute('data-track-row'))).toEqual(['a1', 'a3', 'a4', 'a5']);
    expect(drawn.map((r) => r.querySelector('[data-track-number]')?.textContent)).toEqual(['1', '2', '3', '4']);
    expect((row('pb').querySelector('[data-track-query]') as HTMLInputElement).value).toBe('');
    fireEvent.click(drawn[2]);
    const [tracks, start, id, name] = (props.onPlayTracks as ReturnType<typeof vi.fn>).mock.calls[0];
    expect((tracks as Track[]).map((t) => t.id)).toEqual(['a1', 'a2', 'a3', 'a4', 'a5']);
    expect([start, id, name]).toEqual([3, 'pa', 'Rainy <b>day</b>']);
    expect(props.onClose).toHaveBeenCalled();
  });

  test('rename: spaces only send nothing; a value with spaces around is sent and shown trimmed', async () => {
    await mount();
    expand('pa');
    const openMenu = () => fireEvent.contextMenu(row('pa').querySelector('[data-track-row="a2"]')!, { clientX: 5000, clientY: 5000 });
    openMenu();
    const menu = $('[data-track-menu]')!;
    expect([menu.style.left, menu.style.top]).toEqual([`${window.innerWidth - 200}px`, `${window.innerHeight - 100}px`]);
    fireEvent.click($('[data-menu-rename]')!);
    expect($('[data-track-menu]')).toBeNull();
    fireEvent.change($('[data-rename-input]')!, { target: { value: '   ' } });
    fireEvent.keyDown($('[data-rename-input]')!, { key: 'Enter' });
    await settle();
    expect(service.state.calls).toEqual([]);
    expect($('[data-rename-input]')).toBeNull();

    openMenu();
    fireEvent.click($('[data-menu-rename]')!);
    expect(($('[data-rename-input]') as HTMLInputElement).value).toBe('Sun');
    fireEvent.change($('[data-rename-input]')!, { target: { value: '  New  ' } });
    fireEvent.blur($('[data-rename-input]')!);
    await settle();
    expect(service.state.calls).toEqual([['rename', 'pa', 'a2', 'New']]);
    expect(row('pa').querySelector('[data-track-row="a2"] [data-track-title]')?.textContent).toBe('New');

    // Escape ends a rename without a request, even as the field loses focus.
    openMenu();
    fireEvent.click($('[data-menu-rename]')!);
    fireEvent.change($('[data-rename-input]')!, { target: { value: 'Other' } });
    fireEvent.keyDown($('[data-rename-input]')!, { key: 'Escape' });
    await settle();
    expect(service.state.calls).toHaveLength(1);
  });
});

describe('dialogs', () => {
  test('delete: the name in curly quotes; deleting the expanded playlist collapses it; a failure keeps it and shows the text', async () => {
    service.state.playlists.push({ id: 'pd', name: 'Gone', tracks: [] });
    await mount();
    expand('pc');
    fireEvent.click(row('pc').querySelector('[data-delete-playlist]')!);
    expect($('[data-delete-dialog] h3')?.textContent).toBe('Delete playlist?');
    expect($('[data-delete-name]')?.textContent).toBe('“Empty”');
    fireEvent.click($('[data-delete-confirm]')!);
    await settle();
    expect($('[data-delete-dialog]')).toBeNull();
    expect($('[data-playlist-row="pc"]')).toBeNull();

    service.state.failWith = 'boom';
    fireEvent.click(row('pd').querySelector('[data-delete-playlist]')!);
    fireEvent.click($('[data-delete-confirm]')!);
    await settle();
    expect($('[data-playlist-row="pd"]')).not.toBeNull();
    expect($('[data-playlist-error]')?.textContent).toBe('boom');
  });

  test('adding a track a playlist holds: check mark, request sent, no duplicate, dialog closed; outside clicks keep it open', async () => {
    await mount();
    expand('pa');
    fireEvent.contextMenu(row('pa').querySelector('[data-track-row="a1"]')!, { clientX: 10, clientY: 10 });
    fireEvent.click($('[data-menu-add]')!);
    expect($('[data-add-track-title]')?.textContent).toBe('Rain One');
    expect($('[data-add-target="pa"] [data-add-check]')).not.toBeNull();
    expect($('[data-add-target="pb"] [data-add-check]')).toBeNull();
    fireEvent.click($('[data-add-dialog]')!);
    expect($('[data-add-dialog]')).not.toBeNull();
    fireEvent.click($('[data-add-target="pa"]')!);
    await settle();
    expect(service.state.calls).toEqual([['add', 'pa', 'a1']]);
    expect($('[data-add-dialog]')).toBeNull();
    expect([...row('pa').querySelectorAll('[data-track-row="a1"]')]).toHaveLength(1);
    expect(row('pa').querySelector('[data-playlist-count]')?.textContent).toBe('5 tracks');
  });

  test('a failed add shows its text inside the dialog, which keeps its track; the next try clears it; reopening starts clean', async () => {
    await mount();
    expand('pa');
    fireEvent.contextMenu(row('pa').querySelector('[data-track-row="a1"]')!, { clientX: 10, clientY: 10 });
    fireEvent.click($('[data-menu-add]')!);
    service.state.failWith = 'Playlist is full';
    fireEvent.click($('[data-add-target="pb"]')!);
    await settle();
    expect($('[data-add-dialog]')).not.toBeNull();
    expect($('[data-add-dialog] [data-add-error]')?.textContent).toBe('Playlist is full');
    expect($('[data-add-track-title]')?.textContent).toBe('Rain One');
    expect($('[data-playlist-error]')).toBeNull();

    service.state.failWith = null;
    fireEvent.click($('[data-add-target="pb"]')!);
    await settle();
    expect($('[data-add-dialog]')).toBeNull();
    expect(service.state.calls).toEqual([
      ['add', 'pb', 'a1'],
      ['add', 'pb', 'a1'],
    ]);

    fireEvent.contextMenu(row('pa').querySelector('[data-track-row="a1"]')!, { clientX: 10, clientY: 10 });
    fireEvent.click($('[data-menu-add]')!);
    service.state.failWith = 'down';
    fireEvent.click($('[data-add-target="pb"]')!);
    await settle();
    fireEvent.click($('[data-add-close]')!);
    fireEvent.contextMenu(row('pa').querySelector('[data-track-row="a1"]')!, { clientX: 10, clientY: 10 });
    fireEvent.click($('[data-menu-add]')!);
    expect($('[data-add-error]')).toBeNull();
  });

  test('create: an empty name sends nothing; a new playlist comes first, expanded', async () => {
    await mount();
    fireEvent.click($('[data-create-open]')!);
    fireEvent.change($('[data-create-name]')!, { target: { value: '   ' } });
    fireEvent.keyDown($('[data-create-name]')!, { key: 'Enter' });
    await settle();
    expect(service.state.calls).toEqual([]);
    fireEvent.change($('[data-create-name]')!, { target: { value: '  Road trip ' } });
    fireEvent.click($('[data-create-submit]')!);
    await settle();
    expect(service.state.calls).toEqual([['create', 'Road trip']]);
    expect($('[data-create-form]')).toBeNull();
    expect($$('[data-playlist-row]')[0].getAttribute('data-playlist-row')).toBe('p4');
    expect(row('p4').textContent).toContain('Empty playlist');
  });

  test('a Shorts video added to a playlist shows its save button as saved; an add from the context menu marks nothing', async () => {
    const items = [{ youtube_id: 'v1', title: 'First', channel: 'C', duration_sec: 10, thumbnail: 'http://127.0.0.1:9/v1.jpg' }, { youtube_id: 'v2', title: 'Second', channel: 'C', duration_sec: 10, thumbnail: '' }];
    vi.stubGlobal('fetch', async () => new Response(JSON.stringify({ items })));
    try {
      const props = await mount();
      fireEvent.click($('[data-mode="shorts"]')!);
      await settle();
      expect((props.onPlayTracks as ReturnType<typeof vi.fn>).mock.calls[0][1]).toBe(0);
      expect($('[data-shorts-row="yt_v1"] [data-save-track]')?.getAttribute('data-save-track')).toBe('');
      fireEvent.click($('[data-shorts-row="yt_v1"] [data-save-track]')!);
      expect($('[data-add-track-title]')?.textContent).toBe('First');
      fireEvent.click($('[data-add-target="pb"]')!);
      await settle();
      expect(service.state.calls).toEqual([['add', 'pb', 'yt_v1']]);
      expect($('[data-shorts-row="yt_v1"] [data-save-track]')?.getAttribute('data-save-track')).toBe('saved');
      expect($('[data-shorts-row="yt_v2"] [data-save-track]')?.getAttribute('data-save-track')).toBe('');

      // The added video, in a playlist, added again through the context menu: v2 stays unmarked.
      fireEvent.click($('[data-shorts-row="yt_v2"] [data-save-track]')!);
      fireEvent.click($('[data-add-close]')!);
      fireEvent.click($('[data-tab="playlists"]')!);
      expand('pb');
      fireEvent.contextMenu(row('pb').querySelector('[data-track-row="yt_v1"]')!, { clientX: 10, clientY: 10 });
      fireEvent.click($('[data-menu-add]')!);
      fireEvent.click($('[data-add-target="pa"]')!);
      await settle();
      fireEvent.click($('[data-mode="shorts"]')!);
      await settle();
      expect($('[data-shorts-row="yt_v2"] [data-save-track]')?.getAttribute('data-save-track')).toBe('');
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
