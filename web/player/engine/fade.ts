// Volume ramp of a media element in 50-ms steps.

export const FADE_STEP_MS = 50;
export const FADE_IN_MS = 3000;

/**
 * Moves `element.volume` from `from` to `to` over `durationMs`; every step
 * sets from + i / steps × (to − from), clamped to 0..1, and the last sets
 * exactly `to`. Returns a function that stops the ramp where it is.
 */
export function fadeVolume(
  element: { volume: number },
  from: number,
  to: number,
  durationMs: number,
): () => void {
  const steps = Math.max(1, Math.ceil(durationMs / FADE_STEP_MS));
  let step = 0;
  const timer = setInterval(() => {
    step += 1;
    if (step >= steps) {
      clearInterval(timer);
      element.volume = clampVolume(to);
      return;
    }
    element.volume = clampVolume(from + (step / steps) * (to - from));
  }, FADE_STEP_MS);
  return () => clearInterval(timer);
}

function clampVolume(value: number): number {
  return Math.min(1, Math.max(0, value));
}
