'use client';
// A list that failed to load loads again when the window gets the focus back:
// the user who switched away while the service was down finds it loaded on
// return, without a restart.
import { useEffect, useRef } from 'react';

/** While `failed` is true, each "focus" of the window calls `reload` (at most one call in flight). */
export function useReloadOnFocus(failed: boolean, reload: () => Promise<unknown>): void {
  const reloadRef = useRef(reload);
  reloadRef.current = reload;
  useEffect(() => {
    if (!failed) return;
    let running = false;
    const onFocus = () => {
      if (running) return;
      running = true;
      void reloadRef.current().finally(() => {
        running = false;
      });
    };
    window.addEventListener('focus', onFocus);
    return () => window.removeEventListener('focus', onFocus);
  }, [failed]);
}
