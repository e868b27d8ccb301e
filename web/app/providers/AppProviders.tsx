'use client';

import type { ReactNode } from 'react';
import { ThemeProvider } from './ThemeProvider';
import { LanguageProvider } from './LanguageProvider';
import { ZelmorAuthProvider } from './ZelmorAuthProvider';

/** The providers every page shares, outermost first. */
export function AppProviders({ children }: { children: ReactNode }) {
  return (
    <ThemeProvider>
      <LanguageProvider>
        <ZelmorAuthProvider>{children}</ZelmorAuthProvider>
      </LanguageProvider>
    </ThemeProvider>
  );
}
