// localStorage keys of the frame and how their texts are read. A value that
// cannot be read (storage unavailable or throwing) counts as absent.

export const ACCENT_KEY = 'zelmor-music-accent';
export const LANGUAGE_KEY = 'zelmor-music-language';

/** The chosen accent index from its stored text, or null when there is none. */
export function parseStoredAccent(text: string | null): number | null {
  if (text === null) return null;
  const value = Number.parseInt(text, 10);
  if (Number.isNaN(value) || value < 0 || value > 11) return null;
  return value;
}

/** The language flag from its stored text, or null to keep the current one. */
export function parseStoredLanguage(text: string | null): boolean | null {
  if (text === null || text === '') return null;
  return text === 'vi';
}

export function readStored(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeStored(key: string, value: string | null): void {
  try {
    if (value === null) window.localStorage.removeItem(key);
    else window.localStorage.setItem(key, value);
  } catch {
    // Storage full or disabled: the choice lasts for this page only.
  }
}
