// The Shorts feed's list: trending pages of the chosen language, the videos
// already seen in that language left out, one request at a time.
import { trendingMusicUrl, type TrendingItem } from '@/services/ai';
import { removeKey } from '@/player/storage';
import { PAGE_SIZE, pageItems, readSeenIds, seenKey, writeSeenIds, type ShortsLanguage } from './shortsModel';

/** After a further page failed or added nothing the feed waits this long before asking again. */
export const RETRY_PAUSE_MS = 5000;
/** After this many such answers in a row it asks no more until the active slide changes. */
export const RETRY_LIMIT = 3;
/** The pager asks for more when the active slide is this close to the end. */
export const LOAD_AHEAD = 3;

export interface ShortsState {
  language: ShortsLanguage;
  items: TrendingItem[];
  loading: boolean;
  loadingMore: boolean;
}

export type FetchPage = (language: ShortsLanguage, offset: number) => Promise<unknown>;

/** The trending page, without a credential; a status that is not OK fails with "HTTP " and the status. */
export const fetchTrendingPage: FetchPage = async (language, offset) => {
  const response = await fetch(trendingMusicUrl(language, PAGE_SIZE, offset));
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  return response.json();
};

export class ShortsPaging {
  private state: ShortsState = { language: 'vi', items: [], loading: true, loadingMore: false };
  private readonly listeners = new Set<() => void>();
  private offset = 0;
  private seen = new Set<string>();
  private inFlight = false;
  /** Bumped by every start: an answer of an earlier start is dropped. */
  private generation = 0;
  private strikes = 0;
  private retryAt = 0;
  private retryTimer: ReturnType<typeof setTimeout> | undefined;
  private activeId: string | null = null;
  private disposed = false;

  constructor(private readonly fetchPage: FetchPage = fetchTrendingPage) {}

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): ShortsState => this.state;

  private set(patch: Partial<ShortsState>): void {
    this.state = { ...this.state, ...patch };
    for (const listener of this.listeners) listener();
  }

  /** At mount and on each language switch: that language's seen list, offset 0, an empty list, then its first page. */
  start(language: ShortsLanguage): void {
    this.disposed = false;
    this.generation += 1;
    this.seen = new Set(readSeenIds(language));
    this.offset = 0;
    this.strikes = 0;
    this.retryAt = 0;
    this.activeId = null;
    clearTimeout(this.retryTimer);
    this.retryTimer = undefined;
    this.set({ language, items: [], loading: true, loadingMore: false });
    this.loadInitialWhenEmpty();
  }

  /** The feed unmounts: answers still under way change nothing. */
  dispose(): void {
    this.disposed = true;
    this.generation += 1;
    clearTimeout(this.retryTimer);
    this.retryTimer = undefined;
  }

  private loadInitialWhenEmpty(): void {
    if (this.state.items.length === 0 && this.state.loading) void this.load(true);
  }

  /** The pager asks for the next page; held back for a while after fruitless answers. */
  loadMore = (): void => {
    if (this.strikes >= RETRY_LIMIT) return;
    const wait = this.retryAt - Date.now();
    if (wait > 0) {
      this.retryTimer ??= setTimeout(() => {
        this.retryTimer = undefined;
        if (this.wantsMore()) this.loadMore();
      }, wait);
      return;
    }
    void this.load(false);
  };

  /** The pager's rule for asking, for the retry timer. */
  private wantsMore(): boolean {
    const { items, loading, loadingMore } = this.state;
    if (loading || loadingMore || items.length === 0) return false;
    const active = Math.max(0, items.findIndex((item) => item.youtube_id === this.activeId));
    return active >= items.length - LOAD_AHEAD;
  }

  /** An item became active: it is seen in this language, and a held-back paging may ask again. */
  watched = (id: string): void => {
    if (id !== this.activeId) {
      this.activeId = id;
      this.strikes = 0;
    }
    if (id === '' || this.seen.has(id)) return;
    this.seen.add(id);
    writeSeenIds(this.state.language, [...this.seen]);
  };

  private strike(): void {
    this.strikes += 1;
    this.retryAt = Date.now() + RETRY_PAUSE_MS;
  }

  private async load(initial: boolean): Promise<void> {
    if (this.inFlight || this.disposed) return;
    this.inFlight = true;
    const generation = this.generation;
    const { language } = this.state;
    this.set(initial ? { loading: true } : { loadingMore: true });
    let stale = false;
    try {
      const answer = await this.fetchPage(language, this.offset);
      stale = generation !== this.generation;
      if (stale || this.disposed) return;
      const page = pageItems(answer);
      let fresh = page.filter((item) => !this.seen.has(item.youtube_id));
      this.offset += PAGE_SIZE;
      if (fresh.length === 0 && page.length > 0) {
        // Everything was seen: this language starts over.
        this.seen.clear();
        removeKey(seenKey(language));
        fresh = page;
      }
      if (fresh.length > 0) this.set({ items: [...this.state.items, ...fresh] });
      if (!initial) {
        if (fresh.length === 0) this.strike();
        else this.strikes = 0;
      }
    } catch (error) {
      stale = generation !== this.generation;
      console.error('[YoutubeShortsFeed] fetch error:', error);
      if (!initial && !stale) this.strike();
    } finally {
      this.inFlight = false;
      if (!this.disposed) {
        if (stale) {
          // The answer belonged to a language no longer chosen: the new one's first page follows.
          this.set({ loadingMore: false });
          this.loadInitialWhenEmpty();
        } else {
          this.set({ loading: false, loadingMore: false });
        }
      }
    }
  }
}
