// Whole-file GETs of remote audio. Remote audio is never streamed: the
// engine plays only complete Blobs.
import type { CancelMark } from './start-mark';

/** Type given to a Blob whose response named none. */
export const DEFAULT_AUDIO_TYPE = 'audio/mpeg';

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

/** GET the URL whole; a Blob on a 2xx answer, undefined on any failure. */
export async function fetchWholeBlob(url: string): Promise<Blob | undefined> {
  try {
    const response = await fetch(url);
    if (!response.ok) return undefined;
    const body = await response.blob();
    return new Blob([body], { type: blobType(response) });
  } catch {
    return undefined;
  }
}

export type DownloadOutcome =
  | { kind: 'done'; blob: Blob }
  | { kind: 'failed' }
  | { kind: 'cancelled' };

/**
 * GET the URL and read its body chunk by chunk, reporting progress after each
 * chunk. Cancelling the mark cancels the reader at once; the partial data is
 * dropped.
 */
export async function downloadWithProgress(
  url: string,
  mark: CancelMark,
  onProgress: (percent: number) => void,
): Promise<DownloadOutcome> {
  try {
    const response = await fetch(url);
    if (mark.cancelled) return { kind: 'cancelled' };
    if (!response.ok || !response.body) return { kind: 'failed' };
    const contentLength = Number(response.headers.get('content-length') ?? '');
    const reader = response.body.getReader();
    mark.onCancel(() => {
      reader.cancel().catch(() => undefined);
    });
    const chunks: Uint8Array[] = [];
    let received = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (mark.cancelled) return { kind: 'cancelled' };
      if (done) break;
      chunks.push(value);
      received += value.byteLength;
      const percent = progressWhileReading(received, contentLength);
      if (percent !== undefined) onProgress(percent);
    }
    return { kind: 'done', blob: new Blob(chunks as BlobPart[], { type: blobType(response) }) };
  } catch {
    return mark.cancelled ? { kind: 'cancelled' } : { kind: 'failed' };
  }
}
