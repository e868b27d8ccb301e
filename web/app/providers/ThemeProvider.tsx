'use client';

import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { ACCENT_KEY, parseStoredAccent, readStored, writeStored } from './frameStorage';

export interface ThemeContextValue {
  /** The UI is always dark. */
  isDark: boolean;
  toggleTheme: () => void;
  setIsDark: (value: boolean) => void;
  setTheme: (value: unknown) => void;
  /** The chosen palette row, or null for automatic rotation. */
  accentIndex: number | null;
  setAccentIndex: (value: number | null) => void;
}

const ThemeContext = createContext<ThemeContextValue | null>(null);

// The theme is fixed; these setters exist for callers written against a switchable theme.
const ignore = (): void => {};

export function ThemeProvider({ children }: { children: ReactNode }) {
  const [accentIndex, setAccentState] = useState<number | null>(null);

  useEffect(() => {
    const stored = parseStoredAccent(readStored(ACCENT_KEY));
    if (stored !== null) setAccentState(stored);
    document.documentElement.classList.add('dark');
  }, []);

  const setAccentIndex = useCallback((value: number | null) => {
    setAccentState(value);
    writeStored(ACCENT_KEY, value === null ? null : String(value));
  }, []);

  const value = useMemo<ThemeContextValue>(
    () => ({ isDark: true, toggleTheme: ignore, setIsDark: ignore, setTheme: ignore, accentIndex, setAccentIndex }),
    [accentIndex, setAccentIndex],
  );
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeContextValue {
  const value = useContext(ThemeContext);
  if (!value) throw new Error('useTheme must be used within ThemeProvider');
  return value;
}
