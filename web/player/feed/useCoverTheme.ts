// The cover theme index of the active slide (a coloured cover tints the
// active card); an answer for an earlier slide is dropped.
'use client';

import { useEffect, useState } from 'react';
import { cachedCoverThemeIndex, coverThemeIndex } from '../themes';
import type { Slide } from '../track';

export function useCoverTheme(activeSlide: Slide | undefined, activeIndex: number, slides: readonly Slide[]): number | null {
  const [coverThemeIdx, setCoverThemeIdx] = useState<number | null>(null);
  const activeCover = typeof activeSlide?.thumbnailUrl === 'string' ? activeSlide.thumbnailUrl : '';
  useEffect(() => {
    if (activeCover === '') {
      setCoverThemeIdx(null);
      return;
    }
    const cached = cachedCoverThemeIndex(activeCover);
    if (cached !== undefined) {
      setCoverThemeIdx(cached);
      return;
    }
    setCoverThemeIdx(null);
    let current = true;
    void coverThemeIndex(activeCover).then((index) => {
      if (current) setCoverThemeIdx(index);
    });
    return () => {
      current = false;
    };
  }, [activeCover, activeIndex, slides]);
  return coverThemeIdx;
}
