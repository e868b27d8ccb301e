import { afterEach, describe, expect, test, vi } from 'vitest';
import { act, cleanup, fireEvent } from '@testing-library/react';
import { mountSidebar } from './mountSidebar';

const auth = vi.hoisted(() => ({ signIn: async () => {} }));
vi.mock('@/app/providers/ZelmorAuthProvider', () => ({ useZelmorAuth: () => ({ user: null, signIn: () => auth.signIn() }) }));

afterEach(() => {
  cleanup();
  localStorage.clear();
  vi.unstubAllGlobals();
});

/** Makes the media query of narrow screens answer `narrow`. */
function screen(narrow: boolean) {
  vi.stubGlobal('matchMedia', (query: string) => ({
    matches: narrow && query === '(max-width: 1023px)',
    addEventListener: () => {},
    removeEventListener: () => {},
  }));
}

const $ = (selector: string) => document.body.querySelector(selector) as HTMLElement | null;

describe('library sidebar frame', () => {
  test.each([
    { desktopPinned: false, isOpen: false, drawn: false },
    { desktopPinned: false, isOpen: true, drawn: true },
    { desktopPinned: true, isOpen: false, drawn: true },
  ])('pinned $desktopPinned, open $isOpen: drawn $drawn', ({ desktopPinned, isOpen, drawn }) => {
    screen(false);
    mountSidebar({ desktopPinned, isOpen });
    expect($('[data-library-sidebar]') !== null).toBe(drawn);
  });

  test('with the player\'s feeds, the mode buttons call them and close the drawer only on a narrow screen', () => {
    for (const narrow of [true, false]) {
      screen(narrow);
      const props = mountSidebar({ isOpen: true, onOpenShorts: vi.fn(), onOpenTikTok: vi.fn(), isTikTokActive: true });
      expect($('[data-mode="tiktok"]')?.getAttribute('aria-pressed')).toBe('true');
      expect($('[data-mode="shorts"]')?.getAttribute('aria-pressed')).toBe('false');
      fireEvent.click($('[data-mode="shorts"]')!);
      fireEvent.click($('[data-mode="tiktok"]')!);
      expect(props.onOpenShorts).toHaveBeenCalledTimes(1);
      expect(props.onOpenTikTok).toHaveBeenCalledTimes(1);
      expect(props.onClose).toHaveBeenCalledTimes(narrow ? 2 : 0);
      expect($('[data-shorts-list], [data-tiktok-list]')).toBeNull();
      cleanup();
    }
  });

  test('without them, the buttons switch between the two lists and a tab hides either', async () => {
    screen(true);
    vi.stubGlobal('fetch', () => new Promise(() => {}));
    mountSidebar({ isOpen: true, desktopPinned: true });
    fireEvent.click($('[data-mode="tiktok"]')!);
    expect($('[data-tiktok-list]')).not.toBeNull();
    fireEvent.click($('[data-mode="shorts"]')!);
    expect($('[data-tiktok-list]')).toBeNull();
    expect($('[data-mode="shorts"]')?.getAttribute('aria-pressed')).toBe('true');
    expect($('[data-mode="tiktok"]')?.getAttribute('aria-pressed')).toBe('false');
    expect($('[data-shorts-lang="vi"]')?.getAttribute('aria-pressed')).toBe('true');
    expect(document.body.querySelector('[role="tab"][aria-selected="true"]')).toBeNull();
    fireEvent.click($('[data-tab="search"]')!);
    expect($('[data-shorts-lang="vi"]')).toBeNull();
    expect($('[data-tab="search"]')?.getAttribute('aria-selected')).toBe('true');
    fireEvent.click($('[data-mode="shorts"]')!);
    fireEvent.click($('[data-mode="shorts"]')!);
    expect($('[data-tab="search"]')?.getAttribute('aria-selected')).toBe('true');
    await act(async () => {});
  });

  test('signed out, the Playlist tab offers the sign-in; a rejected sign-in shows nothing of it', async () => {
    screen(false);
    localStorage.setItem('music_last_ctx', JSON.stringify({ type: 'playlist', id: 'p', tracks: [] }));
    auth.signIn = vi.fn(() => Promise.reject(Object.assign(new Error('closed'), { code: 'auth/popup-closed-by-user' })));
    mountSidebar({ desktopPinned: true, isVietnamese: true });
    expect($('[data-playlists-empty="signed-out"]')?.textContent).toBe('Chưa đăng nhậpĐăng nhập để xem playlist của bạnĐăng nhập');
    fireEvent.click($('[data-sign-in]')!);
    await act(async () => {});
    expect(auth.signIn).toHaveBeenCalledTimes(1);
    expect($('[data-playlist-error]')).toBeNull();
    expect($('[data-playlists-empty="signed-out"]')).not.toBeNull();
  });
});
