// Slide themes: twelve accent colours with dark backgrounds. The active
// slide takes the theme nearest in hue to its cover's dominant colour; any
// other slide, or one whose cover cannot be measured, takes a theme chosen by
// a hash of the track, so a track always gets the same colours.

export interface SlideTheme {
  /** "#" and six lower-case hexadecimal digits. */
  accent: string;
  /** A CSS background value. */
  background: string;
}

interface ThemeRow {
  accent: string;
  x1: number;
  y1: number;
  a1: string;
  x2: number;
  y2: number;
  c2: string;
  t2: number;
  d: [string, string, string];
  /** Reference hue in degrees (close to, but not computed from, the accent's). */
  hue: number;
}

// Alpha values are kept as written ("0.2" stays "0.2").
const rows: readonly ThemeRow[] = [
  { accent: '#4f46e5', x1: 18, y1: 16, a1: '0.34', x2: 84, y2: 78, c2: '37,99,235,0.24', t2: 44, d: ['#060816', '#101935', '#050814'], hue: 247 },
  { accent: '#2563eb', x1: 18, y1: 20, a1: '0.34', x2: 80, y2: 84, c2: '14,165,233,0.22', t2: 44, d: ['#04101f', '#0f1f3a', '#050915'], hue: 217 },
  { accent: '#7c3aed', x1: 22, y1: 18, a1: '0.34', x2: 84, y2: 76, c2: '59,130,246,0.18', t2: 40, d: ['#090915', '#1a1433', '#050814'], hue: 263 },
  { accent: '#0f766e', x1: 20, y1: 18, a1: '0.34', x2: 82, y2: 76, c2: '79,70,229,0.2', t2: 44, d: ['#041111', '#0d2329', '#060814'], hue: 174 },
  { accent: '#1d4ed8', x1: 22, y1: 22, a1: '0.34', x2: 80, y2: 78, c2: '99,102,241,0.2', t2: 44, d: ['#040913', '#10203b', '#050814'], hue: 222 },
  { accent: '#e11d48', x1: 20, y1: 16, a1: '0.32', x2: 82, y2: 78, c2: '124,58,237,0.2', t2: 44, d: ['#150610', '#2a0d1a', '#080510'], hue: 345 },
  { accent: '#ea580c', x1: 20, y1: 18, a1: '0.32', x2: 80, y2: 80, c2: '202,138,4,0.18', t2: 44, d: ['#150904', '#291405', '#090805'], hue: 22 },
  { accent: '#16a34a', x1: 20, y1: 18, a1: '0.32', x2: 80, y2: 78, c2: '15,118,110,0.2', t2: 44, d: ['#041109', '#0c2214', '#050b07'], hue: 142 },
  { accent: '#0891b2', x1: 18, y1: 18, a1: '0.32', x2: 84, y2: 76, c2: '37,99,235,0.2', t2: 44, d: ['#041018', '#0d2030', '#050a14'], hue: 192 },
  { accent: '#a21caf', x1: 22, y1: 18, a1: '0.32', x2: 80, y2: 78, c2: '79,70,229,0.2', t2: 44, d: ['#0f0514', '#200a28', '#09050e'], hue: 292 },
  { accent: '#6d28d9', x1: 18, y1: 20, a1: '0.34', x2: 82, y2: 80, c2: '162,28,175,0.18', t2: 44, d: ['#09071a', '#18102e', '#07051a'], hue: 271 },
  { accent: '#475569', x1: 20, y1: 18, a1: '0.4', x2: 80, y2: 76, c2: '79,70,229,0.16', t2: 44, d: ['#070b12', '#111927', '#060a10'], hue: 215 },
];

function rgbOf(accent: string): string {
  const value = parseInt(accent.slice(1), 16);
  return `${(value >> 16) & 255},${(value >> 8) & 255},${value & 255}`;
}

function backgroundOf(row: ThemeRow): string {
  return [
    `radial-gradient(ellipse at ${row.x1}% ${row.y1}%, rgba(${rgbOf(row.accent)},${row.a1}) 0%, transparent 42%)`,
    `radial-gradient(ellipse at ${row.x2}% ${row.y2}%, rgba(${row.c2}) 0%, transparent ${row.t2}%)`,
    `linear-gradient(145deg, ${row.d[0]} 0%, ${row.d[1]} 52%, ${row.d[2]} 100%)`,
  ].join(', ');
}

export const slideThemes: readonly SlideTheme[] = rows.map((row) => ({ accent: row.accent, background: backgroundOf(row) }));

/** Reference hues of the twelve themes, by index. */
export const themeReferenceHues: readonly number[] = rows.map((row) => row.hue);

/** 31-fold hash of a text over its UTF-16 code units, as a signed 32-bit integer. */
export function hashText(text: string): number {
  let h = 0;
  for (let i = 0; i < text.length; i++) h = ((h << 5) - h + text.charCodeAt(i)) | 0;
  return h;
}

/** Theme index of a hash: |h| modulo 12, where |−2^31| is 2^31 (no overflow in doubles). */
export function themeIndexOfHash(h: number): number {
  return Math.abs(h) % rows.length;
}

export interface ThemedTrack {
  id?: unknown;
  title?: unknown;
  artist?: unknown;
}

/** Index of the hash theme: absent fields hash as "undefined", empty ones add nothing. */
export function hashThemeIndex(track: ThemedTrack): number {
  return themeIndexOfHash(hashText(`${String(track.id)}:${String(track.title)}:${String(track.artist)}`));
}

/**
 * The theme of a slide: the given theme index when valid, else the hash
 * theme. Every theme is complete, so `fallbackAccent` never shows; it stays
 * in the signature for callers that have a channel accent at hand.
 */
export function trackTheme(track: ThemedTrack, fallbackAccent: string, themeIndex?: number | null): SlideTheme {
  void fallbackAccent;
  if (typeof themeIndex === 'number' && Number.isInteger(themeIndex) && themeIndex >= 0 && themeIndex < slideThemes.length) {
    return slideThemes[themeIndex];
  }
  return slideThemes[hashThemeIndex(track)];
}

/** Hue in degrees of an RGB colour with components 0 to 255 (not necessarily integers). */
export function hueOf(r: number, g: number, b: number): number {
  const rn = r / 255;
  const gn = g / 255;
  const bn = b / 255;
  const max = Math.max(rn, gn, bn);
  const d = max - Math.min(rn, gn, bn);
  if (d === 0) return 0;
  let sector: number;
  if (max === rn) sector = ((gn - bn) / d + 6) % 6;
  else if (max === gn) sector = (bn - rn) / d + 2;
  else sector = (rn - gn) / d + 4;
  return (sector / 6) * 360;
}

/** The theme whose reference hue is nearest on the colour circle; ties go to the lower index. */
export function nearestThemeIndex(hue: number): number {
  let best = 0;
  let bestDistance = 360;
  themeReferenceHues.forEach((reference, index) => {
    const diff = Math.abs(hue - reference);
    const distance = Math.min(diff, 360 - diff);
    if (distance < bestDistance) {
      best = index;
      bestDistance = distance;
    }
  });
  return best;
}

const MIN_SATURATION = 0.18;
const MIN_BRIGHTNESS = 30;
const MIN_COLOURED_PIXELS = 5;

/**
 * Theme index of the average colour of an RGBA pixel buffer's coloured
 * pixels (saturation above 0.18 and a component above 30; alpha ignored), or
 * null when fewer than five pixels are coloured.
 */
export function themeIndexOfPixels(rgba: ArrayLike<number>): number | null {
  let count = 0;
  let sumR = 0;
  let sumG = 0;
  let sumB = 0;
  for (let i = 0; i + 3 < rgba.length; i += 4) {
    const r = rgba[i];
    const g = rgba[i + 1];
    const b = rgba[i + 2];
    const max = Math.max(r, g, b);
    const min = Math.min(r, g, b);
    const saturation = max === 0 ? 0 : (max - min) / max;
    if (saturation > MIN_SATURATION && max > MIN_BRIGHTNESS) {
      count++;
      sumR += r;
      sumG += g;
      sumB += b;
    }
  }
  if (count < MIN_COLOURED_PIXELS) return null;
  return nearestThemeIndex(hueOf(sumR / count, sumG / count, sumB / count));
}

/** Side of the square the cover is scaled to before it is measured. */
export const SAMPLE_SIZE = 24;

function loadImage(url: string): Promise<HTMLImageElement | null> {
  return new Promise((resolve) => {
    const image = new Image();
    image.crossOrigin = 'anonymous';
    image.onload = () => resolve(image);
    image.onerror = () => resolve(null);
    image.src = url;
  });
}

/**
 * The cover scaled down while it is decoded, or null where the browser cannot.
 * Drawn at full size into a canvas, a cover leaves its whole decoded bitmap
 * (about 1 MB for 480 x 480) in Chromium's image decode cache for the page's
 * life: a feed of distinct covers grew by that much per track. A bitmap made
 * at the sample size is released by `close`.
 */
async function sampleBitmap(image: HTMLImageElement): Promise<ImageBitmap | null> {
  if (typeof createImageBitmap !== 'function') return null;
  try {
    return await createImageBitmap(image, { resizeWidth: SAMPLE_SIZE, resizeHeight: SAMPLE_SIZE, resizeQuality: 'medium' });
  } catch {
    return null;
  }
}

async function measureCover(url: string): Promise<number | null> {
  try {
    const image = await loadImage(url);
    if (!image) return null;
    const canvas = document.createElement('canvas');
    canvas.width = SAMPLE_SIZE;
    canvas.height = SAMPLE_SIZE;
    const context = canvas.getContext('2d', { willReadFrequently: true });
    if (!context) return null;
    const bitmap = await sampleBitmap(image);
    try {
      context.drawImage(bitmap ?? image, 0, 0, SAMPLE_SIZE, SAMPLE_SIZE);
    } finally {
      bitmap?.close();
    }
    // Throws when the image host does not allow cross-origin reading.
    return themeIndexOfPixels(context.getImageData(0, 0, SAMPLE_SIZE, SAMPLE_SIZE).data);
  } catch {
    return null;
  }
}

// Page-lifetime caches: the measurement under way or done per URL, and the
// settled answers for synchronous look-ups. Nothing is ever removed.
const pending = new Map<string, Promise<number | null>>();
const settled = new Map<string, number | null>();

/**
 * Theme index of a cover's dominant colour, or null when it cannot be
 * measured. Each URL is measured at most once per page; never rejects.
 */
export function coverThemeIndex(url: string): Promise<number | null> {
  let measurement = pending.get(url);
  if (!measurement) {
    measurement = measureCover(url).then((index) => {
      settled.set(url, index);
      return index;
    });
    pending.set(url, measurement);
  }
  return measurement;
}

/** The settled answer for a cover URL: an index, null (not measurable), or undefined when not yet known. */
export function cachedCoverThemeIndex(url: string): number | null | undefined {
  return settled.has(url) ? settled.get(url) : undefined;
}
