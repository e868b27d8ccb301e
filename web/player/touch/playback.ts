// Playback of the touch-device player as plain functions over one audio
// element and a small state record: the switch inside the end event, the
// source preparation of each newly active slide, the error rule and the
// play intent. `useTouchPlayback` owns the element and calls these.
import { PLAYLIST_SLUG, type Slide } from '../track';
import { isPrefetchable } from '../engine/slide-kind';
import { endMovesOn, isEmbedSlide } from './rules';
import { SILENT_MP3 } from './silent';

/** The current source while the silent loop runs. */
export const SILENT_SOURCE = 'silent';

/** The part of the audio element these rules use. */
export interface TouchAudio {
  src: string;
  loop: boolean;
  volume: number;
  play(): Promise<void> | void;
  pause(): void;
}

/** What the rules remember between calls. */
export interface TouchPlaybackState {
  /** The source last given: a URL, an object URL, "silent", or empty. */
  currentSource: string;
  /**
   * Set by the end switch to the slide it moved to: that slide's source
   * preparation leaves the source alone. A preparation for another slide
   * (the lock screen's next, pressed before the page drew) clears it and
   * prepares as usual.
   */
  skip: number | null;
  /** The user has tapped to play; new audio slides then start by themselves. */
  userActivated: boolean;
  /** The object URL the element holds now, revoked when another source replaces it. */
  ownedUrl: string | null;
  /** The slide the last source preparation was for. */
  prepared: Slide | null;
  /**
   * The index of the slide whose track the element holds: its end and its
   * failure name that slide, and are dropped once another slide is active.
   */
  sourceIndex: number | null;
}

export function initialPlaybackState(): TouchPlaybackState {
  return { currentSource: '', skip: null, userActivated: false, ownedUrl: null, prepared: null, sourceIndex: null };
}

export interface TouchPlaybackEnv {
  audio: TouchAudio;
  state: TouchPlaybackState;
  slides: () => readonly Slide[];
  activeIndex: () => number;
  /** The volume setting (0 when muted). */
  volume: () => number;
  setActive: (index: number) => void;
  /** Elapsed time and duration back to 0. */
  resetTimes: () => void;
  /** Scrolls the feed to a slide with the programmatic flag held for 300 ms. */
  scrollToSlide: (index: number) => void;
  setPlaying: (playing: boolean) => void;
  setPillShown: (shown: boolean) => void;
  /** Growth check after the end switch moved on. */
  checkGrowth: () => void;
  /** Media session of the end switch: metadata (two artwork sizes) and "playing". */
  switchSession: (slide: Slide) => void;
  /** Media session of a source preparation: metadata, handlers, state. */
  prepareSession: (slide: Slide) => void;
  /** The in-memory Blob of a track, if this page holds it. */
  memoryBlob: (trackId: string) => Blob | undefined;
  /** Forgets the in-memory Blob of a track. */
  dropMemoryCopy: (trackId: string) => void;
  /** Fetches a playlist track into the memory map in the background. */
  keepInMemory: (slide: Slide) => void;
  /** The Blob a "local:" address names, when this browser holds it. */
  localBlob: (cacheId: string) => Promise<Blob | undefined>;
  createObjectUrl: (blob: Blob) => string;
  revokeObjectUrl: (url: string) => void;
  /** Marks a track as failed (its slide says so) or clears the mark. */
  markFailed: (trackId: string, failed: boolean) => void;
}

/** Calls play and reports its outcome; a play that throws counts as refused. */
export function playReporting(audio: TouchAudio, onPlaying: () => void, onRefused: (error: unknown) => void): void {
  let result: Promise<void> | void;
  try {
    result = audio.play();
  } catch (error) {
    onRefused(error);
    return;
  }
  if (result && typeof result.then === 'function') result.then(onPlaying, onRefused);
  else onPlaying();
}

function isNotAllowed(error: unknown): boolean {
  return typeof error === 'object' && error !== null && (error as { name?: unknown }).name === 'NotAllowedError';
}

/** Plays the element as the user asked: success hides the pill, an autoplay refusal shows it. */
export function playForUser(env: Pick<TouchPlaybackEnv, 'audio' | 'setPillShown'>): void {
  playReporting(
    env.audio,
    () => env.setPillShown(false),
    (error) => {
      if (isNotAllowed(error)) env.setPillShown(true);
    },
  );
}

/** Gives the element a source, releasing an object URL it held before. */
function giveSource(env: TouchPlaybackEnv, src: string, owned: boolean): void {
  const { state } = env;
  if (state.ownedUrl !== null && state.ownedUrl !== src) env.revokeObjectUrl(state.ownedUrl);
  state.ownedUrl = owned ? src : null;
  env.audio.src = src;
}

/** Forgets the current source; the element keeps whatever it has. */
export function forgetSource(env: Pick<TouchPlaybackEnv, 'state'>): void {
  env.state.currentSource = '';
  env.state.sourceIndex = null;
}

export type EndedOutcome = 'stopped' | 'embed' | 'audio' | 'prepare' | 'dropped';

/**
 * Runs inside the element's "ended" event, so that the next track starts
 * while the page is hidden: the next source is set and played here, before
 * any render. The last slide stops the feed (no wrap); before an embed slide
 * the element stays idle. The end of a track whose slide the user has
 * scrolled away from is dropped: the slide in view starts from its own
 * source preparation.
 */
export function onEndedSwitch(env: TouchPlaybackEnv): EndedOutcome {
  const active = env.activeIndex();
  if (!endMovesOn(env.state.sourceIndex, active)) return 'dropped';
  const slides = env.slides();
  const next = active + 1;
  const slide = slides[next];
  if (!slide) {
    env.setPlaying(false);
    return 'stopped';
  }
  if (isEmbedSlide(slide)) {
    env.state.skip = next;
    forgetSource(env);
    env.setActive(next);
    env.resetTimes();
    env.scrollToSlide(next);
    return 'embed';
  }
  if (slide.audioUrl.startsWith('local:')) {
    // Only the cache knows the file, and asking it takes a moment: the
    // source preparation of the new slide does that.
    env.setActive(next);
    env.resetTimes();
    env.scrollToSlide(next);
    env.checkGrowth();
    return 'prepare';
  }
  env.state.skip = next;
  env.state.currentSource = slide.audioUrl;
  env.state.sourceIndex = next;
  giveSource(env, slide.audioUrl, false);
  playReporting(
    env.audio,
    () => env.setPillShown(false),
    () => undefined,
  );
  env.setActive(next);
  env.resetTimes();
  env.scrollToSlide(next);
  env.switchSession(slide);
  env.checkGrowth();
  return 'audio';
}

function playsFromMemory(slide: Slide): boolean {
  return slide.channelSlug === PLAYLIST_SLUG && !slide.audioUrl.startsWith('local:');
}

/** Starts the silent loop at volume 0 unless it runs already. */
function startSilentLoop(env: TouchPlaybackEnv): void {
  if (env.state.currentSource === SILENT_SOURCE) return;
  env.state.currentSource = SILENT_SOURCE;
  env.audio.loop = true;
  env.audio.volume = 0;
  giveSource(env, SILENT_MP3, false);
  playReporting(
    env.audio,
    () => undefined,
    () => undefined,
  );
}

function setAudioSource(env: TouchPlaybackEnv, index: number, src: string, owned: boolean): void {
  // Also when the slide's track is the one the element holds already.
  env.state.sourceIndex = index;
  if (src !== env.state.currentSource) {
    env.state.currentSource = src;
    giveSource(env, src, owned);
  }
  if (env.state.userActivated) playForUser(env);
}

/**
 * The source preparation of the active slide (`onActiveSlideChanged`): after
 * an end switch only the media session; an embed slide runs the silent
 * loop; an audio slide gets its source (a playlist track from memory when
 * this page holds it) and plays once the user has tapped.
 */
export function onActiveSlideChanged(env: TouchPlaybackEnv): void {
  const index = env.activeIndex();
  const slide = env.slides()[index];
  env.state.prepared = slide ?? null;
  const skip = env.state.skip === index;
  env.state.skip = null;
  // Coming back to a track that failed tries it again.
  if (slide) env.markFailed(slide.id, false);
  if (skip) {
    if (slide) env.prepareSession(slide);
    return;
  }
  if (!slide) return;
  if (isEmbedSlide(slide)) {
    startSilentLoop(env);
    env.state.sourceIndex = index;
    env.resetTimes();
    env.prepareSession(slide);
    return;
  }
  env.audio.loop = false;
  env.audio.volume = env.volume();
  env.resetTimes();
  env.prepareSession(slide);

  if (slide.audioUrl.startsWith('local:')) {
    void env.localBlob(slide.audioUrl.slice('local:'.length)).then((blob) => {
      // The feed moved on while the cache answered.
      if (env.activeIndex() !== index || env.slides()[index] !== slide) return;
      if (blob) setAudioSource(env, index, env.createObjectUrl(blob), true);
      else setAudioSource(env, index, slide.audioUrl, false);
    });
    return;
  }
  const blob = playsFromMemory(slide) ? env.memoryBlob(slide.id) : undefined;
  if (blob) {
    setAudioSource(env, index, env.createObjectUrl(blob), true);
    return;
  }
  setAudioSource(env, index, slide.audioUrl, false);
  if (playsFromMemory(slide)) env.keepInMemory(slide);
}

/**
 * A media error: none when the element has no source of its own, nor when
 * the failed track's slide is no longer active; otherwise the track is
 * marked failed and the next slide becomes active when it is an audio slide
 * (the scroller stays). Answers the index made active, or null.
 */
export function onAudioError(env: TouchPlaybackEnv, elementSrc: string, pageUrl: string): number | null {
  if (elementSrc === '' || elementSrc === pageUrl) return null;
  const active = env.activeIndex();
  if (!endMovesOn(env.state.sourceIndex, active)) return null;
  // An in-memory copy that cannot be opened is forgotten and the track plays
  // from its address; only a failure there moves on.
  const activeSlide = env.slides()[active];
  if (activeSlide && elementSrc === env.state.ownedUrl && isPrefetchable(activeSlide.audioUrl)) {
    env.dropMemoryCopy(activeSlide.id);
    setAudioSource(env, active, activeSlide.audioUrl, false);
    return null;
  }
  if (activeSlide) env.markFailed(activeSlide.id, true);
  const next = active + 1;
  const slide = env.slides()[next];
  if (!slide || isEmbedSlide(slide)) return null;
  env.setActive(next);
  return next;
}

/**
 * The play intent changed: on an audio slide, true plays (the user meant it)
 * and false pauses. A slide whose source is not prepared yet starts from its
 * preparation, never with the previous slide's source.
 */
export function onPlayIntent(env: TouchPlaybackEnv, playing: boolean): void {
  const slide = env.slides()[env.activeIndex()];
  if (!slide || isEmbedSlide(slide)) return;
  if (playing) {
    env.state.userActivated = true;
    if (env.state.prepared === slide) playForUser(env);
  } else {
    env.audio.pause();
  }
}
