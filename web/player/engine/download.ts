// Whole-file GETs of remote audio. Remote audio is never streamed: the
// engine plays only complete Blobs. Every GET is bounded by the time it may
// go without receiving data: a host that sends the headers and part of the
// body and then nothing must not hold a track (or a connection) for ever.
import { Holds, type CancelMark } from './start-mark';

/** Type given to a Blob whose response named none. */
export const DEFAULT_AUDIO_TYPE = 'audio/mpeg';

/**
 * How long a GET may wait for its answer or for the next piece of its body
 * before it gives up; the download counts as failed.
 */
export const DOWNLOAD_STALL_MS = 15_000;

function blobType(response: Response): string {
  return response.headers.get('content-type') || DEFAULT_AUDIO_TYPE;
}

/**
 * Progress while reading: a percentage capped at 99 (100 is shown only once
 * the whole body is in), or undefined when the length is not a positive
 * number, in which case the shown value stays where it is.
 */
export function progressWhileReading(received: number, contentLength: number): number | undefined {
  if (!Number.isFinite(contentLength) || contentLength <= 0) return undefined;
  return Math.min(99, Math.round((received * 100) / contentLength));
}

export type DownloadOutcome =
  | { kind: 'done'; blob: Blob }
  /** Refused, broken off, or no data for `DOWNLOAD_STALL_MS`. */
  | { kind: 'failed'; stalled: boolean }
  | { kind: 'cancelled' };

/**
 * GET the URL and read its body chunk by chunk, calling `onChunk` with the
 * bytes received so far and the announced length after each. The request is
 * aborted when the mark is cancelled (the partial data is dropped) or when
 * nothing arrives for `DOWNLOAD_STALL_MS`.
 */
export async function readWhole(
  url: string,
  mark?: CancelMark,
  onChunk?: (received: number, contentLength: number) => void,
): Promise<DownloadOutcome> {
  if (mark?.cancelled) return { kind: 'cancelled' };
  const abort = new AbortController();
  let stalled = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const watch = () => {
    clearTimeout(timer);
    timer = setTimeout(() => {
      stalled = true;
      abort.abort();
    }, DOWNLOAD_STALL_MS);
  };
  mark?.onCancel(() => abort.abort());
  watch();
  try {
    const response = await fetch(url, { signal: abort.signal });
    if (mark?.cancelled) return { kind: 'cancelled' };
    if (!response.ok || !response.body) {
      abort.abort();
      return { kind: 'failed', stalled: false };
    }
    const contentLength = Number(response.headers.get('content-length') ?? '');
    const reader = response.body.getReader();
    const chunks: Uint8Array[] = [];
    let received = 0;
    for (;;) {
      watch();
      const { done, value } = await reader.read();
      if (mark?.cancelled) return { kind: 'cancelled' };
      if (done) break;
      chunks.push(value);
      received += value.byteLength;
      onChunk?.(received, contentLength);
    }
    return { kind: 'done', blob: new Blob(chunks as BlobPart[], { type: blobType(response) }) };
  } catch {
    return mark?.cancelled ? { kind: 'cancelled' } : { kind: 'failed', stalled };
  } finally {
    clearTimeout(timer);
  }
}

/**
 * GET the URL whole; a Blob on a 2xx answer, undefined on any failure, on a
 * stall, or once the mark (when given) is cancelled.
 */
export async function fetchWholeBlob(url: string, mark?: CancelMark): Promise<Blob | undefined> {
  const outcome = await readWhole(url, mark);
  return outcome.kind === 'done' ? outcome.blob : undefined;
}

// Downloads of the active track under way.
const activeDownloads = new Holds();

/**
 * Resolves once no download of the active track is under way (at once when
 * none is): background fetches wait for it so as not to hold it up.
 */
export function activeDownloadsDone(): Promise<void> {
  return activeDownloads.released();
}

/**
 * Counts a download of the active track as under way until the answer is
 * called (once): what the track's start concludes from it is settled first.
 */
export function holdActiveDownload(): () => void {
  return activeDownloads.take();
}

/**
 * The active track's download: progress after each chunk (see
 * `progressWhileReading`); cancelling the mark aborts it at once.
 */
export function downloadWithProgress(
  url: string,
  mark: CancelMark,
  onProgress: (percent: number) => void,
): Promise<DownloadOutcome> {
  return readWhole(url, mark, (received, contentLength) => {
    const percent = progressWhileReading(received, contentLength);
    if (percent !== undefined) onProgress(percent);
  });
}
