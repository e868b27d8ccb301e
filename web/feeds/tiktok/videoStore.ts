// Page-lifetime state of the TikTok video feed, shared by every mount: the
// one video element that moves from slide to slide, the videos downloaded
// ahead as object URLs, and the video URL the element was last given.

export const PREFETCH_LIMIT = 8;

export interface PrefetchDeps {
  fetch: typeof fetch;
  createObjectURL: (blob: Blob) => string;
  revokeObjectURL: (url: string) => void;
}

/**
 * Video URL -> object URL of the downloaded file, at most `limit` entries in
 * insertion order; the oldest goes (and is revoked) when a new one comes.
 * An object URL that the element still plays when its entry goes is revoked
 * only once the element leaves it.
 */
export class VideoPrefetchCache {
  readonly entries = new Map<string, string>();
  /** Video URLs whose download is under way. */
  readonly underWay = new Set<string>();
  private readonly held = new Set<string>();
  private inUse = '';

  constructor(
    private readonly deps: PrefetchDeps,
    private readonly limit = PREFETCH_LIMIT,
  ) {}

  /** What the element should load for a video URL: its object URL, or the URL itself. */
  sourceFor(videoUrl: string): string {
    return this.entries.get(videoUrl) ?? videoUrl;
  }

  /** The element now loads `src`; object URLs dropped earlier that it left are revoked. */
  use(src: string): void {
    this.inUse = src;
    for (const objectUrl of this.held) {
      if (objectUrl !== src) {
        this.held.delete(objectUrl);
        this.deps.revokeObjectURL(objectUrl);
      }
    }
  }

  /** Downloads a video ahead unless it is stored or under way; failures are ignored. */
  async prefetch(videoUrl: string): Promise<void> {
    if (this.entries.has(videoUrl) || this.underWay.has(videoUrl)) return;
    this.underWay.add(videoUrl);
    try {
      const response = await this.deps.fetch(videoUrl);
      if (!response.ok) return;
      const objectUrl = this.deps.createObjectURL(await response.blob());
      if (this.entries.size >= this.limit) this.evictOldest();
      this.entries.set(videoUrl, objectUrl);
    } catch {
      // the item loads from its URL when it becomes active
    } finally {
      this.underWay.delete(videoUrl);
    }
  }

  private evictOldest(): void {
    const oldest = this.entries.entries().next();
    if (oldest.done) return;
    const [videoUrl, objectUrl] = oldest.value;
    this.entries.delete(videoUrl);
    if (objectUrl === this.inUse) this.held.add(objectUrl);
    else this.deps.revokeObjectURL(objectUrl);
  }

  /** Object URLs created and not yet revoked (the stored ones and those held for the element). */
  liveObjectUrls(): number {
    return this.entries.size + this.held.size;
  }
}

let cache: VideoPrefetchCache | null = null;
let video: HTMLVideoElement | null = null;

/** The page's prefetch cache. */
export function videoPrefetchCache(): VideoPrefetchCache {
  cache ??= new VideoPrefetchCache({
    fetch: (input, init) => fetch(input, init),
    createObjectURL: (blob) => URL.createObjectURL(blob),
    revokeObjectURL: (url) => URL.revokeObjectURL(url),
  });
  return cache;
}

/** The feed's one video element, created on first use and never destroyed. */
export function sharedFeedVideo(): HTMLVideoElement {
  if (video) return video;
  const element = document.createElement('video');
  element.playsInline = true;
  element.setAttribute('webkit-playsinline', 'true');
  element.loop = false;
  element.preload = 'auto';
  element.muted = true;
  Object.assign(element.style, { position: 'absolute', inset: '0', width: '100%', height: '100%', objectFit: 'cover' });
  element.setAttribute('data-feed-video', '');
  video = element;
  return element;
}

/** The video URL last given to the element ("" when none). */
export const feedVideoSource = { current: '' };

/** Points the element at a video unless it already plays that one; answers whether it changed. */
export function loadIntoSharedVideo(element: HTMLVideoElement, videoUrl: string): boolean {
  if (videoUrl === feedVideoSource.current) return false;
  feedVideoSource.current = videoUrl;
  const src = videoPrefetchCache().sourceFor(videoUrl);
  element.src = src;
  videoPrefetchCache().use(src);
  return true;
}

/** End of a mount: the element stops, lets go of its source and forgets it. */
export function releaseSharedVideo(element: HTMLVideoElement): void {
  element.pause();
  element.removeAttribute('src');
  element.load();
  feedVideoSource.current = '';
  videoPrefetchCache().use('');
}
