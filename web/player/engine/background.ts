// Filling the blob cache ahead of need: the next two slides after each start,
// and the whole feed slowly in the background (the warm-up); both, and the
// writes to the persistent layer, wait while the active track starts.
import type { Track } from '../track';
import {
  deleteCachedBlob,
  deleteMemoryBlob,
  getCachedBlob,
  getMemoryBlob,
  pinMemoryBlobs,
  putCachedBlob,
  putMemoryBlob,
} from '../audio-cache';
import { activeDownloadsDone, readWhole, type DownloadOutcome } from './download';
import { isPrefetchable } from './slide-kind';
import { CancelMark, Holds, sleep } from './start-mark';

export const WARM_UP_DELAY_MS = 3000;
export const WARM_UP_AFTER_DOWNLOAD_MS = 2000;
export const WARM_UP_AFTER_HIT_MS = 200;
export const PREFETCH_AHEAD = 2;
/**
 * How long after the active track began to play the work in the background
 * (fetching ahead, the warm-up, writes to the persistent layer) still waits.
 */
export const QUIET_AFTER_START_MS = 300;

// Starts of the active track that have not yet played for a moment. The web
// view reads the file and finds its format on the page's main thread: a
// fetch of the next tracks, or a write of 5 MB to the persistent layer, made
// meanwhile delays the start several times over.
const activeStarts = new Holds();

/**
 * Held by the active track's start until it has played a moment
 * (`QUIET_AFTER_START_MS`), has failed or has ended; the answer releases it.
 */
export function holdForActiveStart(): () => void {
  return activeStarts.take();
}

/**
 * Resolves once the active track no longer needs the page to itself: its
 * start has played a moment (or ended) and no download of it is under way.
 */
export async function activeTrackSettled(): Promise<void> {
  await activeStarts.released();
  await activeDownloadsDone();
}

// Copies waiting to be written to the persistent layer once the active track
// has settled, by track id.
const pendingWrites = new Map<string, Blob>();

/** The active slide's id and those of the slides fetched ahead of it: the memory layer keeps them. */
export function pinnedIds(slides: readonly Track[], activeIndex: number): string[] {
  return slides.slice(activeIndex, activeIndex + 1 + PREFETCH_AHEAD).map((slide) => slide.id);
}

/**
 * Keeps a fetched file in both layers: in memory at once, in the persistent
 * layer once the active track has settled (not awaited). A copy dropped
 * meanwhile, or replaced by a newer one, is not written.
 */
export function keepBlob(id: string, blob: Blob): void {
  putMemoryBlob(id, blob);
  pendingWrites.set(id, blob);
  void activeTrackSettled().then(() => {
    if (pendingWrites.get(id) !== blob) return undefined;
    pendingWrites.delete(id);
    return putCachedBlob(id, blob);
  });
}

/**
 * Forgets a copy that cannot be opened, in both layers, so that the track is
 * fetched again from its address instead of failing the same way every time.
 */
export function dropCopy(id: string): Promise<void> {
  pendingWrites.delete(id);
  deleteMemoryBlob(id);
  return deleteCachedBlob(id);
}

// Tracks whose download failed in this page: fetching them ahead or in the
// warm-up would only fail again; their own start tries again.
const failedDownloads = new Set<string>();

/** The track's download failed (or, with false, it is being tried again). */
export function markDownloadFailed(id: string, failed: boolean): void {
  if (failed) failedDownloads.add(id);
  else failedDownloads.delete(id);
}

type ProgressListener = (received: number, contentLength: number) => void;

interface BackgroundFetch {
  /** The runs (a start, a warm-up) that asked for the file. */
  marks: CancelMark[];
  /** Cancelled once no slide needs the file: aborts the request. */
  request: CancelMark;
  listeners: Set<ProgressListener>;
  done: Promise<DownloadOutcome>;
}

// Whole-file fetches under way, by track id.
const fetching = new Map<string, BackgroundFetch>();
// The ids of the active slide and of those fetched ahead of it.
let neededIds = new Set<string>();

function stillNeeded(id: string, entry: BackgroundFetch): boolean {
  return neededIds.has(id) || entry.marks.some((mark) => !mark.cancelled);
}

function abandonUnneeded(): void {
  for (const [id, entry] of fetching) if (!stillNeeded(id, entry)) entry.request.cancel();
}

function join(entry: BackgroundFetch, mark: CancelMark): void {
  entry.marks.push(mark);
  mark.onCancel(abandonUnneeded);
}

/**
 * The slides the feed needs now: the active one and those fetched ahead of
 * it. Their memory copies are pinned, and a background fetch for none of
 * them whose callers have all ended is aborted.
 */
export function setNeededSlides(slides: readonly Track[], activeIndex: number): void {
  const ids = pinnedIds(slides, activeIndex);
  neededIds = new Set(ids);
  pinMemoryBlobs(ids);
  abandonUnneeded();
}

/**
 * Fetches the file and keeps it in both layers. The prefetch and the warm-up
 * often ask for the same track at nearly the same time: a second caller
 * waits for the fetch under way instead of downloading the file again. The
 * request is aborted once no slide needs the file any more (its callers have
 * ended and it is neither active nor next), and gives up like every download
 * after a while without data.
 */
export function fetchAndKeep(id: string, url: string, mark: CancelMark): Promise<DownloadOutcome> {
  const running = fetching.get(id);
  if (running) {
    join(running, mark);
    return running.done;
  }
  const listeners = new Set<ProgressListener>();
  const request = new CancelMark();
  const entry: BackgroundFetch = {
    marks: [],
    request,
    listeners,
    done: readWhole(url, request, (received, length) => {
      for (const listener of listeners) listener(received, length);
    }).then((outcome) => {
      fetching.delete(id);
      if (outcome.kind === 'done' && stillNeeded(id, entry)) keepBlob(id, outcome.blob);
      if (outcome.kind === 'failed') markDownloadFailed(id, true);
      return outcome;
    }),
  };
  fetching.set(id, entry);
  join(entry, mark);
  return entry.done;
}

/**
 * The fetch of the track under way in the background, joined by the active
 * start: its progress goes to `onProgress` from now on. Undefined when none
 * is under way.
 */
export function joinBackgroundFetch(id: string, mark: CancelMark, onProgress: ProgressListener): Promise<DownloadOutcome> | undefined {
  const running = fetching.get(id);
  if (!running) return undefined;
  running.listeners.add(onProgress);
  mark.onCancel(() => running.listeners.delete(onProgress));
  join(running, mark);
  return running.done;
}

/**
 * Fetches the slides after the active one (no wrap) into memory, once the
 * active track has settled: from the persistent layer when it has them, else
 * from the network. A file that arrives once no slide needs it any more is
 * dropped; nothing is fetched once the mark is cancelled.
 */
export function prefetchAhead(slides: readonly Track[], activeIndex: number, mark: CancelMark): void {
  const wanted = (slide: Track | undefined): slide is Track =>
    slide !== undefined && isPrefetchable(slide.audioUrl) && !getMemoryBlob(slide.id) && !failedDownloads.has(slide.id);
  const ahead = slides.slice(activeIndex + 1, activeIndex + 1 + PREFETCH_AHEAD).filter(wanted);
  if (ahead.length === 0) return;
  void (async () => {
    await activeTrackSettled();
    if (mark.cancelled) return;
    for (const slide of ahead) if (wanted(slide)) void keepAhead(slide, mark);
  })();
}

/** One slide fetched ahead: from the persistent layer when it has it, else from the network. */
async function keepAhead({ id, audioUrl }: Track, mark: CancelMark): Promise<void> {
  const cached = await getCachedBlob(id);
  if (cached) {
    putMemoryBlob(id, cached);
    return;
  }
  if (mark.cancelled) return;
  await fetchAndKeep(id, audioUrl, mark);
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
    // The active track goes first: its start, and its download (which may
    // have been this track's, and failed).
    await activeTrackSettled();
    if (mark.cancelled) return;
    if (failedDownloads.has(id)) continue;
    // A copy already in memory stays: the persistent layer's is the same
    // file, which the web view opens more slowly.
    if (getMemoryBlob(id)) {
      await sleep(WARM_UP_AFTER_HIT_MS, mark);
      continue;
    }
    const cached = await getCachedBlob(id);
    if (mark.cancelled) return;
    if (cached) {
      putMemoryBlob(id, cached);
      await sleep(WARM_UP_AFTER_HIT_MS, mark);
      continue;
    }
    await activeTrackSettled();
    if (mark.cancelled) return;
    if (failedDownloads.has(id) || getMemoryBlob(id)) continue;
    await fetchAndKeep(id, audioUrl, mark);
    await sleep(WARM_UP_AFTER_DOWNLOAD_MS, mark);
  }
}
