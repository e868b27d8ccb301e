// @vitest-environment node
// The blob cache's two layers and the failure rules of its persistent layer.
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

type CacheModule = typeof import('@/player/audio-cache');

/** A fresh copy of the module, as a new page would load it. */
async function loadCache(): Promise<CacheModule> {
  vi.resetModules();
  return import('@/player/audio-cache');
}

let factory: IDBFactory;

beforeEach(() => {
  factory = new IDBFactory();
  vi.stubGlobal('indexedDB', factory);
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

/** Makes the next `count` opens fail with an error event. */
function failOpens(count: number): { calls: () => number } {
  const realOpen = factory.open.bind(factory);
  let calls = 0;
  vi.spyOn(factory, 'open').mockImplementation((name: string, version?: number) => {
    calls += 1;
    if (calls > count) return realOpen(name, version);
    const request = {
      error: new DOMException('blocked by test', 'UnknownError'),
      onerror: null as ((event: Event) => void) | null,
      onsuccess: null,
      onupgradeneeded: null,
    };
    setTimeout(() => request.onerror?.(new Event('error')), 0);
    return request as unknown as IDBOpenDBRequest;
  });
  return { calls: () => calls };
}

describe('memory layer', () => {
  it('answers what was put, the latest put winning, and nothing for unknown ids', async () => {
    const cache = await loadCache();
    const first = new Blob(['a']);
    const second = new Blob(['bb']);
    expect(cache.getMemoryBlob('1')).toBeUndefined();
    cache.putMemoryBlob('1', first);
    expect(cache.getMemoryBlob('1')).toBe(first);
    cache.putMemoryBlob('1', second);
    expect(cache.getMemoryBlob('1')).toBe(second);
  });

  it('is empty in a new page', async () => {
    (await loadCache()).putMemoryBlob('1', new Blob(['a']));
    expect((await loadCache()).getMemoryBlob('1')).toBeUndefined();
  });
});

describe('memory budget', () => {
  const sized = (bytes: number) => new Blob([new Uint8Array(bytes)]);

  it('evicts the least recently used first, down to the budget; a read counts as use', async () => {
    const cache = await loadCache();
    cache.setMemoryBudget(300);
    for (const id of ['a', 'b', 'c']) cache.putMemoryBlob(id, sized(100));
    cache.getMemoryBlob('a'); // now b is the oldest
    cache.putMemoryBlob('d', sized(100));
    expect(['a', 'b', 'c', 'd'].map((id) => cache.getMemoryBlob(id) !== undefined)).toEqual([true, false, true, true]);
    expect(cache.memoryLayerBytes()).toBe(300);
    // Putting an id again counts its new size only.
    cache.putMemoryBlob('d', sized(50));
    expect(cache.memoryLayerBytes()).toBe(250);
  });

  it('never evicts a pinned track, even over the budget; unpinned, it goes at the next trim', async () => {
    const cache = await loadCache();
    cache.setMemoryBudget(250);
    cache.pinMemoryBlobs(['active', 'next']);
    cache.putMemoryBlob('active', sized(200));
    cache.putMemoryBlob('old', sized(100));
    cache.putMemoryBlob('next', sized(200));
    expect(cache.getMemoryBlob('old')).toBeUndefined();
    expect(cache.getMemoryBlob('active')?.size).toBe(200);
    expect(cache.getMemoryBlob('next')?.size).toBe(200);
    expect(cache.memoryLayerBytes()).toBe(400);
    cache.pinMemoryBlobs(['next']);
    expect(cache.getMemoryBlob('active')).toBeUndefined();
    expect(cache.memoryLayerBytes()).toBe(200);
  });

  it('keeps an evicted track in the persistent layer', async () => {
    const cache = await loadCache();
    cache.setMemoryBudget(100);
    const blob = sized(100);
    cache.putMemoryBlob('gone', blob);
    await cache.putCachedBlob('gone', blob);
    cache.putMemoryBlob('newer', sized(100));
    expect(cache.getMemoryBlob('gone')).toBeUndefined();
    expect((await cache.getCachedBlob('gone'))?.size).toBe(100);
  });
});

describe('persistent layer', () => {
  it('keeps size and type across pages, and answers none for ids never stored', async () => {
    const writer = await loadCache();
    await writer.putCachedBlob('42', new Blob([new Uint8Array(1234)], { type: 'audio/ogg' }));
    const reader = await loadCache();
    const read = await reader.getCachedBlob('42');
    expect(read?.size).toBe(1234);
    expect(read?.type).toBe('audio/ogg');
    expect(await reader.getCachedBlob('43')).toBeUndefined();
  });

  it('replaces an entry put again under the same id', async () => {
    const cache = await loadCache();
    await cache.putCachedBlob('7', new Blob(['one']));
    await cache.putCachedBlob('7', new Blob(['three']));
    expect((await cache.getCachedBlob('7'))?.size).toBe(5);
  });

  it('creates the store once and uses an existing version-1 database as it is', async () => {
    await new Promise<void>((resolve, reject) => {
      const request = factory.open('zelmor-audio-v1', 1);
      request.onupgradeneeded = () => {
        request.result.createObjectStore('blobs').put(new Blob(['seed']), 'seeded');
      };
      request.onsuccess = () => {
        request.result.close();
        resolve();
      };
      request.onerror = () => reject(request.error);
    });
    const cache = await loadCache();
    expect((await cache.getCachedBlob('seeded'))?.size).toBe(4);
    const db = await new Promise<IDBDatabase>((resolve) => {
      const request = factory.open('zelmor-audio-v1');
      request.onsuccess = () => resolve(request.result);
    });
    expect(db.version).toBe(1);
    expect(Array.from(db.objectStoreNames)).toEqual(['blobs']);
    db.close();
  });

  it('shares one open between concurrent calls', async () => {
    const cache = await loadCache();
    const open = vi.spyOn(factory, 'open');
    await Promise.all([
      cache.putCachedBlob('a', new Blob(['1'])),
      cache.getCachedBlob('a'),
      cache.getCachedBlob('b'),
    ]);
    await cache.getCachedBlob('a');
    expect(open).toHaveBeenCalledTimes(1);
  });
});

describe('failure rules', () => {
  it('drops a failed open so that the next call opens again', async () => {
    const cache = await loadCache();
    const opens = failOpens(1);
    expect(await cache.getCachedBlob('x')).toBeUndefined();
    await cache.putCachedBlob('x', new Blob(['xyz']));
    expect(opens.calls()).toBe(2);
    expect((await cache.getCachedBlob('x'))?.size).toBe(3);
    expect(opens.calls()).toBe(2);
  });

  it('completes a put quietly whatever fails on the way', async () => {
    const cases: Array<[string, () => void]> = [
      ['the open fails', () => failOpens(Infinity)],
      ['no IndexedDB at all', () => vi.stubGlobal('indexedDB', undefined)],
      [
        'the write throws (quota)',
        () => {
          const realOpen = factory.open.bind(factory);
          vi.spyOn(factory, 'open').mockImplementation((name: string, version?: number) => {
            const request = realOpen(name, version);
            request.addEventListener('success', () => {
              const db = request.result;
              db.transaction = () => {
                throw new DOMException('quota', 'QuotaExceededError');
              };
            });
            return request;
          });
        },
      ],
    ];
    for (const [name, breakIt] of cases) {
      const cache = await loadCache();
      breakIt();
      await expect(cache.putCachedBlob('q', new Blob(['q'])), name).resolves.toBeUndefined();
      await expect(cache.getCachedBlob('q'), name).resolves.toBeUndefined();
      vi.restoreAllMocks();
      vi.stubGlobal('indexedDB', factory);
    }
  });

  it('answers none for a value that is not a Blob', async () => {
    const cache = await loadCache();
    await cache.putCachedBlob('warm', new Blob(['w']));
    await new Promise<void>((resolve) => {
      const request = factory.open('zelmor-audio-v1', 1);
      request.onsuccess = () => {
        const tx = request.result.transaction('blobs', 'readwrite');
        tx.objectStore('blobs').put('not a blob', 'odd');
        tx.oncomplete = () => resolve();
      };
    });
    expect(await cache.getCachedBlob('odd')).toBeUndefined();
  });
});
