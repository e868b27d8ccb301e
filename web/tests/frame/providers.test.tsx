import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { ThemeProvider, useTheme } from '@/app/providers/ThemeProvider';
import { LanguageProvider, useLanguage } from '@/app/providers/LanguageProvider';
import { accentPalette } from '@/app/providers/accentPalette';

const ACCENT = 'zelmor-music-accent';
const LANGUAGE = 'zelmor-music-language';

beforeEach(() => {
  localStorage.clear();
  document.documentElement.className = '';
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const themeWrapper = ({ children }: { children: ReactNode }) => <ThemeProvider>{children}</ThemeProvider>;
const languageWrapper = ({ children }: { children: ReactNode }) => <LanguageProvider>{children}</LanguageProvider>;

describe('LanguageProvider', () => {
  it('starts in English on a first start and stores "en"', () => {
    const { result } = renderHook(() => useLanguage(), { wrapper: languageWrapper });
    expect(result.current.isVietnamese).toBe(false);
    expect(localStorage.getItem(LANGUAGE)).toBe('en');
  });

  it('restores a stored "vi" after a reload, writing "en" once before "vi"', () => {
    localStorage.setItem(LANGUAGE, 'vi');
    const writes: string[] = [];
    const setItem = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key: string, value: string) {
      if (key === LANGUAGE) writes.push(value);
      setItem.call(this, key, value);
    });
    const { result } = renderHook(() => useLanguage(), { wrapper: languageWrapper });
    expect(result.current.isVietnamese).toBe(true);
    expect(writes).toEqual(['en', 'vi']);
    expect(localStorage.getItem(LANGUAGE)).toBe('vi');
  });

  it.each([
    ['', false, 'en'],
    ['en', false, 'en'],
    ['fr', false, 'en'],
  ])('treats the stored text %j as English', (stored, vietnamese, final) => {
    localStorage.setItem(LANGUAGE, stored);
    const { result } = renderHook(() => useLanguage(), { wrapper: languageWrapper });
    expect(result.current.isVietnamese).toBe(vietnamese);
    expect(localStorage.getItem(LANGUAGE)).toBe(final);
  });

  it('toggles and stores every change; getText returns its argument', () => {
    const { result } = renderHook(() => useLanguage(), { wrapper: languageWrapper });
    act(() => result.current.toggleLanguage());
    expect(result.current.isVietnamese).toBe(true);
    expect(localStorage.getItem(LANGUAGE)).toBe('vi');
    act(() => result.current.setIsVietnamese(false));
    expect(localStorage.getItem(LANGUAGE)).toBe('en');
    expect(result.current.getText('Xin chào')).toBe('Xin chào');
  });

  it('keeps working when storage throws', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('denied');
    });
    const { result } = renderHook(() => useLanguage(), { wrapper: languageWrapper });
    act(() => result.current.toggleLanguage());
    expect(result.current.isVietnamese).toBe(true);
  });
});

describe('ThemeProvider', () => {
  it.each([
    ['12', null],
    ['-1', null],
    ['abc', null],
    ['5', 5],
    ['0', 0],
    ['11', 11],
    ['7x', 7],
  ])('reads the stored accent %j as %j and leaves the stored text alone', (stored, expected) => {
    localStorage.setItem(ACCENT, stored);
    const { result } = renderHook(() => useTheme(), { wrapper: themeWrapper });
    expect(result.current.accentIndex).toBe(expected);
    expect(localStorage.getItem(ACCENT)).toBe(stored);
  });

  it('a stored "5" selects Rose', () => {
    localStorage.setItem(ACCENT, '5');
    const { result } = renderHook(() => useTheme(), { wrapper: themeWrapper });
    expect(accentPalette[result.current.accentIndex ?? -1]?.name).toBe('Rose');
  });

  it('starts with no accent, stores a choice, and removes the key for null', () => {
    const { result } = renderHook(() => useTheme(), { wrapper: themeWrapper });
    expect(result.current.accentIndex).toBeNull();
    expect(localStorage.getItem(ACCENT)).toBeNull();
    act(() => result.current.setAccentIndex(0));
    expect(result.current.accentIndex).toBe(0);
    expect(localStorage.getItem(ACCENT)).toBe('0');
    act(() => result.current.setAccentIndex(null));
    expect(result.current.accentIndex).toBeNull();
    expect(localStorage.getItem(ACCENT)).toBeNull();
  });

  it('is always dark and marks the root element', () => {
    const { result } = renderHook(() => useTheme(), { wrapper: themeWrapper });
    expect(document.documentElement.classList.contains('dark')).toBe(true);
    act(() => {
      result.current.toggleTheme();
      result.current.setIsDark(false);
      result.current.setTheme('light');
    });
    expect(result.current.isDark).toBe(true);
    expect(document.documentElement.classList.contains('dark')).toBe(true);
  });
});

describe('hooks outside their providers', () => {
  it.each([
    ['useTheme', () => useTheme(), 'useTheme must be used within ThemeProvider'],
    ['useLanguage', () => useLanguage(), 'useLanguage must be used within LanguageProvider'],
  ])('%s throws its message', (_name, hook, message) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    function Probe() {
      hook();
      return null;
    }
    expect(() => render(<Probe />)).toThrow(message);
  });
});
