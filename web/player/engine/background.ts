// Filling the blob cache ahead of need: the next two slides after each start,
// and the whole feed slowly in the background (the warm-up).
import type { Track } from '../track';
import { getCachedBlob, getMemoryBlob, putCachedBlob, putMemoryBlob } from '../audio-cache';
import { fetchWholeBlob } from './download';
import { isPrefetchable } from './slide-kind';
import { sleep, type CancelMark } from './start-mark';

export const WARM_UP_DELAY_MS = 3000;
export const WARM_UP_AFTER_DOWNLOAD_MS = 2000;
export const WARM_UP_AFTER_HIT_MS = 200;
export const PREFETCH_AHEAD = 2;

/** The active slide's id and those of the slides fetched ahead of it: the memory layer keeps them. */
export function pinnedIds(slides: readonly Track[], activeIndex: number): string[] {
  return slides.slice(activeIndex, activeIndex + 1 + PREFETCH_AHEAD).map((slide) => slide.id);
}

/** Keeps a fetched file in both layers (the persistent write is not awaited). */
export function keepBlob(id: string, blob: Blob): void {
  putMemoryBlob(id, blob);
  void putCachedBlob(id, blob);
}

// Whole-file fetches under way, by track id, with the marks of those waiting
// for each.
const fetching = new Map<string, { marks: CancelMark[]; done: Promise<void> }>();

/**
 * Fetches the file and keeps it in both layers unless every caller's mark
 * was cancelled meanwhile. The prefetch and the warm-up often ask for the
 * same track at nearly the same time: a second caller waits for the fetch
 * under way instead of downloading the file again.
 */
export function fetchAndKeep(id: string, url: string, mark: CancelMark): Promise<void> {
  const running = fetching.get(id);
  if (running) {
    running.marks.push(mark);
    return running.done;
  }
  const marks = [mark];
  const done = fetchWholeBlob(url).then((blob) => {
    fetching.delete(id);
    if (blob && marks.some((each) => !each.cancelled)) keepBlob(id, blob);
  });
  fetching.set(id, { marks, done });
  return done;
}

/**
 * Fetches the slides after the active one (no wrap) into memory: from the
 * persistent layer when it has them, else from the network. Results that
 * arrive after the start has ended are dropped.
 */
export function prefetchAhead(slides: readonly Track[], activeIndex: number, mark: CancelMark): void {
  for (let offset = 1; offset <= PREFETCH_AHEAD; offset += 1) {
    const slide = slides[activeIndex + offset];
    if (!slide || !isPrefetchable(slide.audioUrl)) continue;
    if (getMemoryBlob(slide.id)) continue;
    const { id, audioUrl } = slide;
    void (async () => {
      const cached = await getCachedBlob(id);
      if (cached) {
        putMemoryBlob(id, cached);
        return;
      }
      if (mark.cancelled) return;
      await fetchAndKeep(id, audioUrl, mark);
    })();
  }
}

/** The slide ids that identify a warm-up. */
export function warmUpKey(slides: readonly Track[]): string {
  return slides.map((slide) => slide.id).join(',');
}

/**
 * Copies every remote file of the feed into the cache, one at a time, after
 * a delay: cache hits are cheap (short pause), downloads are spaced out.
 * Ends after the last candidate or as soon as the mark is cancelled.
 */
export async function runWarmUp(slides: readonly Track[], mark: CancelMark): Promise<void> {
  const candidates = slides.filter(
    (slide) => typeof slide.audioUrl === 'string' && slide.audioUrl.startsWith('http'),
  );
  await sleep(WARM_UP_DELAY_MS, mark);
  for (const { id, audioUrl } of candidates) {
    if (mark.cancelled) return;
    const cached = await getCachedBlob(id);
    if (mark.cancelled) return;
    if (cached) {
      putMemoryBlob(id, cached);
      await sleep(WARM_UP_AFTER_HIT_MS, mark);
      continue;
    }
    if (getMemoryBlob(id)) {
      await sleep(WARM_UP_AFTER_HIT_MS, mark);
      continue;
    }
    await fetchAndKeep(id, audioUrl, mark);
    await sleep(WARM_UP_AFTER_DOWNLOAD_MS, mark);
  }
}
