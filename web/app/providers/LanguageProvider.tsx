'use client';

import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { LANGUAGE_KEY, parseStoredLanguage, readStored, writeStored } from './frameStorage';

export interface LanguageContextValue {
  /** true: Vietnamese texts; false: English texts. */
  isVietnamese: boolean;
  toggleLanguage: () => void;
  setIsVietnamese: (value: boolean) => void;
  /** Returns its argument; texts are chosen inline by `isVietnamese`. */
  getText: (text: string) => string;
}

const LanguageContext = createContext<LanguageContextValue | null>(null);

const identity = (text: string): string => text;

export function LanguageProvider({ children }: { children: ReactNode }) {
  const [isVietnamese, setIsVietnamese] = useState(false);

  // Declared before the writer below so the stored choice is read first.
  useEffect(() => {
    const stored = parseStoredLanguage(readStored(LANGUAGE_KEY));
    if (stored !== null) setIsVietnamese(stored);
  }, []);

  useEffect(() => {
    writeStored(LANGUAGE_KEY, isVietnamese ? 'vi' : 'en');
  }, [isVietnamese]);

  const toggleLanguage = useCallback(() => setIsVietnamese((v) => !v), []);

  const value = useMemo<LanguageContextValue>(
    () => ({ isVietnamese, toggleLanguage, setIsVietnamese, getText: identity }),
    [isVietnamese, toggleLanguage],
  );
  return <LanguageContext.Provider value={value}>{children}</LanguageContext.Provider>;
}

export function useLanguage(): LanguageContextValue {
  const value = useContext(LanguageContext);
  if (!value) throw new Error('useLanguage must be used within LanguageProvider');
  return value;
}
