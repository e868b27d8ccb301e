// The one guarded hand-over of every embed end: fade the layer out, then,
// 600 ms later, hand over to the next slide. It runs at most once, and not at
// all once cancelled (the activation ended).

/** Fade-out before every hand-over of an embed. */
export const EMBED_FADE_MS = 600;

export interface GuardedHandOver {
  /** Starts the fade and the hand-over; later calls do nothing. */
  finish: () => void;
  /** Drops a hand-over that has not happened yet; `finish` does nothing after it. */
  cancel: () => void;
}

export function guardedHandOver(setFading: () => void, handOver: () => void): GuardedHandOver {
  let done = false;
  let fadeTimer: ReturnType<typeof setTimeout> | null = null;
  return {
    finish: () => {
      if (done) return;
      done = true;
      setFading();
      fadeTimer = setTimeout(() => {
        fadeTimer = null;
        handOver();
      }, EMBED_FADE_MS);
    },
    cancel: () => {
      done = true;
      if (fadeTimer !== null) clearTimeout(fadeTimer);
      fadeTimer = null;
    },
  };
}
