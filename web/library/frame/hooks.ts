'use client';
// State of the sidebar's frame: mounted flag, screen width, panel width,
// accent rotation and the hover card.
import { useCallback, useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import type { HoverCardData } from '../types';
import { clampPanelWidth, INITIAL_WIDTH, NARROW_QUERY } from './geometry';
import { ACCENT_ROTATION_MS, nextAccent } from './tabs';

/** False until the component has mounted in the browser. */
export function useMounted(): boolean {
  const [mounted, setMounted] = useState(false);
  useEffect(() => setMounted(true), []);
  return mounted;
}

/** Whether the screen is narrower than 1024 px, following the query's changes. */
export function useNarrow(): boolean {
  const [narrow, setNarrow] = useState(false);
  useEffect(() => {
    if (typeof window.matchMedia !== 'function') return;
    const query = window.matchMedia(NARROW_QUERY);
    setNarrow(query.matches);
    const onChange = (event: MediaQueryListEvent) => setNarrow(event.matches);
    query.addEventListener('change', onChange);
    return () => query.removeEventListener('change', onChange);
  }, []);
  return narrow;
}

/** The panel width and the resize handle's mouse-down; the width is never stored. */
export function usePanelResize(): { width: number; startResize: (event: ReactMouseEvent) => void } {
  const [width, setWidth] = useState(INITIAL_WIDTH);
  const widthRef = useRef(width);
  widthRef.current = width;
  const stopRef = useRef<(() => void) | null>(null);

  const startResize = useCallback((event: ReactMouseEvent) => {
    event.preventDefault();
    stopRef.current?.();
    const startX = event.clientX;
    const startWidth = widthRef.current;
    const onMove = (move: MouseEvent) => setWidth(clampPanelWidth(startWidth + move.clientX - startX));
    const stop = () => {
      document.removeEventListener('mousemove', onMove);
      document.removeEventListener('mouseup', stop);
      stopRef.current = null;
    };
    document.addEventListener('mousemove', onMove);
    document.addEventListener('mouseup', stop);
    stopRef.current = stop;
  }, []);

  useEffect(() => () => stopRef.current?.(), []);
  return { width, startResize };
}

/**
 * The palette index of the panel: the chosen accent, or, while none is
 * chosen, one that moves on every minute.
 */
export function useAccentRotation(accentIndex: number | null): number {
  const [index, setIndex] = useState(accentIndex ?? 0);
  useEffect(() => {
    if (accentIndex !== null) {
      setIndex(accentIndex);
      return;
    }
    const timer = setInterval(() => setIndex(nextAccent), ACCENT_ROTATION_MS);
    return () => clearInterval(timer);
  }, [accentIndex]);
  return index;
}

const HOVER_CLEAR_MS = 80;

/** The hover card: set on entering a row, cleared 80 ms after leaving unless another row is entered. */
export function useHoverCard(): {
  card: HoverCardData | null;
  showCard: (card: HoverCardData) => void;
  hideCard: () => void;
} {
  const [card, setCard] = useState<HoverCardData | null>(null);
  const clearTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const showCard = useCallback((next: HoverCardData) => {
    clearTimeout(clearTimer.current);
    setCard(next);
  }, []);
  const hideCard = useCallback(() => {
    clearTimeout(clearTimer.current);
    clearTimer.current = setTimeout(() => setCard(null), HOVER_CLEAR_MS);
  }, []);
  useEffect(() => () => clearTimeout(clearTimer.current), []);
  return { card, showCard, hideCard };
}
