// The watch over an element that plays an address directly: a host that
// stops sending fails the track after the same time a download gets.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DOWNLOAD_STALL_MS } from '@/player/engine/download';
import { watchStream } from '@/player/engine/stream-watch';

let element: HTMLAudioElement;
let state: { paused: boolean; readyState: number };

beforeEach(() => {
  vi.useFakeTimers();
  element = new Audio();
  state = { paused: false, readyState: HTMLMediaElement.HAVE_METADATA };
  Object.defineProperty(element, 'paused', { get: () => state.paused });
  Object.defineProperty(element, 'readyState', { get: () => state.readyState });
});
afterEach(() => vi.useRealTimers());

const fire = (type: string) => element.dispatchEvent(new Event(type));

describe('watching a streamed address', () => {
  it.each([
    ['playing without data: a stall after the bound, not before', () => undefined, [DOWNLOAD_STALL_MS]],
    ['data arriving now and then moves the bound on', () => {
      vi.advanceTimersByTime(10_000);
      fire('progress');
    }, [10_000 + DOWNLOAD_STALL_MS]],
    ['paused by the user: never', () => {
      state.paused = true;
      fire('pause');
    }, []],
    ['enough data to play on (a long quiet spell of a buffered file): never', () => {
      state.readyState = HTMLMediaElement.HAVE_ENOUGH_DATA;
    }, []],
  ])('%s', (_case, meanwhile, stallsAt) => {
    const stalls: number[] = [];
    const started = Date.now();
    watchStream(element, () => stalls.push(Date.now() - started));
    fire('play');
    meanwhile();
    vi.advanceTimersByTime(3 * DOWNLOAD_STALL_MS);
    expect(stalls).toEqual(stallsAt);
  });

  it('reports a stall once, and again only after the element moved and stalled anew; nothing after it stops', () => {
    let stalls = 0;
    const stop = watchStream(element, () => (stalls += 1));
    fire('play');
    vi.advanceTimersByTime(DOWNLOAD_STALL_MS);
    expect(stalls).toBe(1);
    vi.advanceTimersByTime(2 * DOWNLOAD_STALL_MS);
    expect(stalls).toBe(1);
    fire('loadstart'); // the next source
    vi.advanceTimersByTime(DOWNLOAD_STALL_MS);
    expect(stalls).toBe(2);
    fire('loadstart');
    stop();
    vi.advanceTimersByTime(2 * DOWNLOAD_STALL_MS);
    expect(stalls).toBe(2);
  });
});
