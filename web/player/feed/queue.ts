// Pure rules of the feed: how a played track list is ordered, how slides are
// made from it, when and by how much the feed grows, where `advance` goes,
// whether a track's end still moves the feed, and the small formatting rules
// of the card. The touch player takes its shared rules from here too.
import { shuffleList } from '../shuffleBag';
import { toPlaylistSlide, type Slide, type Track } from '../track';

/** A channel's first load shows this many slides. */
export const CHANNEL_FIRST_COUNT = 8;
/** A track list's first slides. */
export const LIST_FIRST_COUNT = 30;
/** Each growth appends at most this many slides. */
export const GROWTH_COUNT = 5;
/** The feed grows when the active slide is at most this far from the end. */
export const GROWTH_DISTANCE = 3;

/** The channel a fresh player starts on. */
export const DEFAULT_CHANNEL = 'background-music';

/** Windows of the hold that keeps the program's own scrolls from counting as the user's. */
export const FIRST_LOAD_SCROLL_MS = 50;
export const LIST_SWITCH_SCROLL_MS = 80;
export const ADVANCE_SCROLL_MS = 300;

/**
 * The order a played list takes: rotated to start at `startIndex` (when it
 * lies inside the list and is not 0), then, with shuffle on, the first track
 * kept and the rest shuffled.
 */
export function orderTrackList<T>(
  tracks: readonly T[],
  startIndex: number,
  shuffle: boolean,
  shuffler: (list: readonly T[]) => T[] = shuffleList,
): T[] {
  const rotated =
    startIndex > 0 && startIndex < tracks.length
      ? [...tracks.slice(startIndex), ...tracks.slice(0, startIndex)]
      : tracks.slice();
  if (!shuffle || rotated.length < 2) return rotated;
  return [rotated[0], ...shuffler(rotated.slice(1))];
}

/**
 * Slides of a track list. Every builder of list slides (a played list, the
 * restored context, the first cloud playlist, growth) sets `isVideo` by the
 * same rule, so a list shows a track the same way whichever way it arrived.
 */
export function listSlides(tracks: readonly Track[]): Slide[] {
  return tracks.map((track) => toPlaylistSlide(track, { withIsVideo: true }));
}

/** Whether the feed should grow with this active index. */
export function needsGrowth(activeIndex: number, slideCount: number): boolean {
  return slideCount > 0 && activeIndex >= slideCount - GROWTH_DISTANCE;
}

/**
 * The tracks of the list that come next after `shownCount` slides: up to
 * five, never wrapping; empty once every track is shown.
 */
export function nextListTracks<T>(queue: readonly T[], shownCount: number): T[] {
  if (shownCount >= queue.length) return [];
  return queue.slice(shownCount, shownCount + GROWTH_COUNT);
}

/** The slide under view: the scroll offset in whole slide heights, rounded. */
export function slideIndexAt(scrollTop: number, slideHeight: number): number {
  if (!(slideHeight > 0)) return 0;
  return Math.round(scrollTop / slideHeight);
}

/** The index a user's scroll makes active, or null when it stays. */
export function scrolledActiveIndex(scrollTop: number, slideHeight: number, active: number, slideCount: number): number | null {
  const index = slideIndexAt(scrollTop, slideHeight);
  return index !== active && index >= 0 && index < slideCount ? index : null;
}

/** The slide after `activeIndex`, wrapping to the first after the last. */
export function nextSlideIndex(activeIndex: number, slideCount: number): number {
  const next = activeIndex + 1;
  return next >= slideCount ? 0 : next;
}

/**
 * Whether a track's end (or failure) moves the feed on. The end names the
 * slide whose track it was; once a user's scroll has made another slide
 * active, that end is dropped: the slide in view has its own start, and
 * moving on from it would skip it, or land back on the slide that ended and
 * leave the feed silent. An end that names no slide moves on.
 */
export function endMovesOn(endedIndex: number | null | undefined, activeIndex: number): boolean {
  return endedIndex === null || endedIndex === undefined || endedIndex === activeIndex;
}

/** Key of a slide: one track may stand on several slides. */
export function slideKey(slide: Pick<Slide, 'channelSlug' | 'id'>, index: number): string {
  return [slide.channelSlug, slide.id, index].join('-');
}

/** Like and save labels: 1,000 and more as thousands with one decimal ("1.5K", "2K"). */
export function compactCount(n: number): string {
  if (n >= 1000) return `${(n / 1000).toFixed(1).replace(/\.0$/, '')}K`;
  return String(n);
}

/** Elapsed time as minutes and two-digit seconds; empty for 0. */
export function formatElapsed(seconds: number): string {
  if (!(seconds > 0)) return '';
  const whole = Math.floor(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

/** The download label under the card's bar. */
export function downloadLabel(progress: number): string {
  return progress >= 100 ? '✓' : `⬇ ${progress}%`;
}

/** The card's line for a track whose last start failed (its download stalled, its file would not play). */
export function loadFailedLabel(isVietnamese: boolean): string {
  return isVietnamese ? 'Không tải được bài này' : "Couldn't load this track";
}

/** The liked ids with `id` added when absent, removed when present. */
export function toggledIds(ids: readonly string[], id: string): string[] {
  return ids.includes(id) ? ids.filter((other) => other !== id) : [...ids, id];
}

/** Title shared for a track: "Title — Artist", the title alone without an artist. */
export function shareTitle(track: Pick<Track, 'title' | 'artist'>): string {
  if (!track.title) return 'Zelmor Music';
  return track.artist ? `${track.title} — ${track.artist}` : track.title;
}

/**
 * The scroll position that brings a button into view in a list box, or
 * null when it is visible already. Positions are relative to the box's
 * content; 4 px of margin on the side it comes from.
 */
export function keepInViewScrollTop(
  scrollTop: number,
  boxHeight: number,
  itemTop: number,
  itemBottom: number,
): number | null {
  if (itemTop < scrollTop) return itemTop - 4;
  if (itemBottom > scrollTop + boxHeight) return itemBottom - boxHeight + 4;
  return null;
}
