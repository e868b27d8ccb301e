// localStorage access for the player's keys. Storage may be missing or
// refuse access (private modes, quota, sandboxed frames): a read that fails
// counts as absent and a write that fails is ignored.

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

/** The stored text, or null when absent or unreadable. */
export function readText(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** The parsed JSON value, or undefined when absent, unreadable or not JSON. */
export function readJson(key: string): unknown {
  const text = readText(key);
  if (text === null) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

/** Stores a text; answers whether the write succeeded. */
export function writeText(key: string, value: string): boolean {
  try {
    const store = storage();
    if (!store) return false;
    store.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export function writeJson(key: string, value: unknown): boolean {
  return writeText(key, JSON.stringify(value));
}

export function removeKey(key: string): void {
  try {
    storage()?.removeItem(key);
  } catch {
    // ignored like every failed write
  }
}

/** A stored JSON array of texts; anything else counts as empty. */
export function readIdList(key: string): string[] {
  const value = readJson(key);
  if (!Array.isArray(value) || !value.every((id) => typeof id === 'string')) return [];
  return value as string[];
}
