// Whole audio files kept as Blobs under their track id, in two layers: a
// bounded map that lives as long as the page, and an IndexedDB store that
// survives restarts. The persistent layer never fails its callers: every error turns
// into "nothing stored" or "nothing written", and the next call tries again.

export const AUDIO_DB_NAME = 'zelmor-audio-v1';
export const AUDIO_DB_VERSION = 1;
export const AUDIO_STORE = 'blobs';

/**
 * The memory layer holds at most this many bytes, least recently used out
 * first, except the pinned tracks (the active one and those fetched ahead of
 * it), which stay whatever their size. An evicted track is still in the
 * persistent layer. 64 MiB keeps a dozen 5 MB tracks: the active one, the
 * two fetched ahead and the last few played, for scrolling back at once.
 */
export const MEMORY_BUDGET_BYTES = 64 * 1024 * 1024;

// In order of last use, oldest first.
const memory = new Map<string, Blob>();
let memoryBytes = 0;
let memoryBudget = MEMORY_BUDGET_BYTES;
const pinned = new Set<string>();

function trimMemory(): void {
  for (const [id, blob] of memory) {
    if (memoryBytes <= memoryBudget) return;
    if (pinned.has(id)) continue;
    memory.delete(id);
    memoryBytes -= blob.size;
  }
}

export function putMemoryBlob(id: string, blob: Blob): void {
  const previous = memory.get(id);
  if (previous) {
    memory.delete(id);
    memoryBytes -= previous.size;
  }
  memory.set(id, blob);
  memoryBytes += blob.size;
  trimMemory();
}

export function getMemoryBlob(id: string): Blob | undefined {
  const blob = memory.get(id);
  if (blob) {
    // Most recently used now.
    memory.delete(id);
    memory.set(id, blob);
  }
  return blob;
}

/** Forgets the id's Blob in the memory layer, if any. */
export function deleteMemoryBlob(id: string): void {
  const blob = memory.get(id);
  if (!blob) return;
  memory.delete(id);
  memoryBytes -= blob.size;
}

/** Whether the memory layer holds the id, without counting as a use. */
export function hasMemoryBlob(id: string): boolean {
  return memory.has(id);
}

/** The tracks the memory layer keeps whatever the budget; replaces the previous set. */
export function pinMemoryBlobs(ids: Iterable<string>): void {
  pinned.clear();
  for (const id of ids) pinned.add(id);
  trimMemory();
}

/** Bytes held by the memory layer. */
export function memoryLayerBytes(): number {
  return memoryBytes;
}

/** Another budget (tests and benchmarks); applies at once. */
export function setMemoryBudget(bytes: number): void {
  memoryBudget = Math.max(0, bytes);
  trimMemory();
}

// One open shared by every caller; dropped when it fails so the next call
// opens again.
let pendingOpen: Promise<IDBDatabase> | null = null;

function openDatabase(): Promise<IDBDatabase> {
  if (pendingOpen) return pendingOpen;
  const opening = new Promise<IDBDatabase>((resolve, reject) => {
    const request = indexedDB.open(AUDIO_DB_NAME, AUDIO_DB_VERSION);
    request.onupgradeneeded = () => {
      request.result.createObjectStore(AUDIO_STORE);
    };
    request.onsuccess = () => {
      const db = request.result;
      // A database closed under us (storage cleared) is opened again next time.
      db.onclose = () => {
        if (pendingOpen === opening) pendingOpen = null;
      };
      resolve(db);
    };
    request.onerror = () => reject(request.error ?? new Error('IndexedDB open failed'));
  });
  pendingOpen = opening;
  opening.catch(() => {
    if (pendingOpen === opening) pendingOpen = null;
  });
  return opening;
}

/** Runs one change in a read-write transaction; completes when it is done or has failed. */
async function change(apply: (store: IDBObjectStore) => void): Promise<void> {
  try {
    const db = await openDatabase();
    await new Promise<void>((resolve) => {
      const tx = db.transaction(AUDIO_STORE, 'readwrite');
      tx.oncomplete = () => resolve();
      tx.onerror = () => resolve();
      tx.onabort = () => resolve();
      apply(tx.objectStore(AUDIO_STORE));
    });
  } catch {
    // Quota, a closed database or no IndexedDB at all: nothing is changed.
  }
}

/** Stores the Blob under the id; completes when the write is done or has failed (the entry is then lost). */
export function putCachedBlob(id: string, blob: Blob): Promise<void> {
  return change((store) => store.put(blob, id));
}

/** Removes the id's stored Blob; completes when that is done or has failed. */
export function deleteCachedBlob(id: string): Promise<void> {
  return change((store) => store.delete(id));
}

/** The stored Blob, or undefined when there is none or anything fails. */
export async function getCachedBlob(id: string): Promise<Blob | undefined> {
  try {
    const db = await openDatabase();
    return await new Promise<Blob | undefined>((resolve) => {
      const request = db.transaction(AUDIO_STORE, 'readonly').objectStore(AUDIO_STORE).get(id);
      request.onsuccess = () => resolve(request.result instanceof Blob ? request.result : undefined);
      request.onerror = () => resolve(undefined);
    });
  } catch {
    return undefined;
  }
}

/**
 * Length of a media Blob in whole seconds, read by a detached audio element;
 * 0 when the Blob is not playable media or has no known length. Waits for
 * the element to report either way.
 */
export function probeBlobDuration(blob: Blob): Promise<number> {
  return new Promise((resolve) => {
    const url = URL.createObjectURL(blob);
    const audio = new Audio();
    let settled = false;
    const finish = (seconds: number) => {
      if (settled) return;
      settled = true;
      audio.src = '';
      URL.revokeObjectURL(url);
      resolve(seconds);
    };
    audio.addEventListener(
      'loadedmetadata',
      () => {
        const rounded = Math.round(audio.duration);
        finish(Number.isFinite(rounded) && rounded > 0 ? rounded : 0);
      },
      { once: true },
    );
    audio.addEventListener('error', () => finish(0), { once: true });
    audio.src = url;
  });
}
