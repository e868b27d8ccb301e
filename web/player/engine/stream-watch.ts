// A media element that plays an address directly (streams it) can wait for
// ever on a host that stops sending. While it is meant to play and lacks the
// data to go on, it is given as long as a whole-file download would be.
import { DOWNLOAD_STALL_MS } from './download';

const DATA_EVENTS = ['progress', 'timeupdate', 'loadeddata', 'canplay', 'playing', 'play', 'loadstart'] as const;
const REST_EVENTS = ['pause', 'ended', 'emptied'] as const;

/**
 * Calls `onStall` when the element, playing (not paused), has gone
 * `DOWNLOAD_STALL_MS` without data or progress and still cannot play on;
 * then again only after the element has moved (new data, a new source) and
 * stalled anew. Answers the function that stops watching.
 */
export function watchStream(element: HTMLMediaElement, onStall: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let done = false;
  const arm = () => {
    clearTimeout(timer);
    if (done || element.paused) return;
    timer = setTimeout(() => {
      if (done || element.paused) return;
      if (element.readyState >= HTMLMediaElement.HAVE_FUTURE_DATA) {
        arm();
        return;
      }
      onStall();
    }, DOWNLOAD_STALL_MS);
  };
  const rest = () => clearTimeout(timer);
  for (const type of DATA_EVENTS) element.addEventListener(type, arm);
  for (const type of REST_EVENTS) element.addEventListener(type, rest);
  const stop = () => {
    done = true;
    clearTimeout(timer);
    for (const type of DATA_EVENTS) element.removeEventListener(type, arm);
    for (const type of REST_EVENTS) element.removeEventListener(type, rest);
  };
  arm();
  return stop;
}
