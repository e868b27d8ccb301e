// One start of the active slide: what the engine does when a slide becomes
// active, by the slide's kind, until the start is ended by the next one.
import type { Track } from '../track';
import { getCachedBlob, getMemoryBlob, putMemoryBlob } from '../audio-cache';
import { resumeSuspendedCtx } from './audio-context';
import {
  QUIET_AFTER_START_MS,
  dropCopy,
  holdForActiveStart,
  joinBackgroundFetch,
  keepBlob,
  markDownloadFailed,
  prefetchAhead,
} from './background';
import { downloadWithProgress, fetchWholeBlob, holdActiveDownload, progressWhileReading } from './download';
import { FADE_IN_MS } from './fade';
import { isPrefetchable, slideKind } from './slide-kind';
import { CancelMark } from './start-mark';
import { watchStream } from './stream-watch';

/** How long the finished download ("✓") stays on the card. */
export const DONE_PROGRESS_MS = 600;

/** How often an in-memory file that failed to open is opened again before its track fails. */
export const BLOB_REOPENS = 2;

/**
 * How long a local video may sit playing on its last frame without "ended"
 * before its end counts as reached, and how near the end that frame is.
 */
export const STALLED_END_MS = 1500;
const LAST_FRAME_S = 0.1;

/**
 * How long a local video may sit still mid-way, playing with the data it
 * needs, before it is nudged on by a short seek; and how often that is done
 * in one start before its track fails as after an error.
 */
export const STALLED_PLAY_MS = 5000;
export const STALLED_PLAY_NUDGES = 2;
const NUDGE_S = 0.05;
const DATA_AHEAD_S = 0.5;

/** What a start reads and changes; the hook provides it. */
export interface StartEnv {
  audioEl: HTMLAudioElement;
  /** The local-video surface's element, when it is on the page. */
  videoEl: HTMLVideoElement | null;
  slides: readonly Track[];
  activeIndex: number;
  volume(): number;
  isPlaying(): boolean;
  /** Reads and clears the fade-in request; false when there is none. */
  takeFadeInNext(): boolean;
  setCurrentTime(seconds: number): void;
  setDuration(seconds: number): void;
  setDownloadProgress(percent: number | undefined): void;
  /** Clears the progress only while it still shows a finished download. */
  clearFinishedProgress(): void;
  setAutoplayBlocked(blocked: boolean): void;
  setLocalVideoMode(on: boolean): void;
  /** Hands the audio element to the spectrum view, or withdraws it. */
  setVisualizerEl(element: HTMLAudioElement | null): void;
  advance(): void;
  /** Moves on after a media error; the hook stops a round of failures. */
  advanceAfterError(): void;
  /** The active element started playing. */
  playbackStarted(): void;
  trackPlayed(trackId: string): void;
  /** Ramps the element's volume; the hook keeps one ramp at a time. */
  fade(element: HTMLMediaElement, from: number, to: number, durationMs: number): void;
}

/** A running start: end() cancels it; `sourceReady` is set once its element has its source. */
export interface ActiveStart {
  readonly kind: ReturnType<typeof slideKind>;
  readonly mark: CancelMark;
  sourceReady: boolean;
  end(): void;
}

/**
 * A cleared media source reads back as the page's own address; only a source
 * that is neither that nor empty counts as one.
 */
export function hasSource(element: HTMLMediaElement): boolean {
  return element.src !== '' && element.src !== window.location.href;
}

export function clearSource(element: HTMLMediaElement): void {
  element.pause();
  element.src = '';
}

/**
 * Lets the element's file go without loading anything in its place: an
 * emptied source would be taken as the page's own address and end in an
 * "error" event; without a source the element simply empties.
 */
export function releaseSource(element: HTMLMediaElement): void {
  element.pause();
  element.removeAttribute('src');
  element.load();
}

function finiteOrZero(value: number): number {
  return Number.isFinite(value) ? value : 0;
}

function isNotAllowed(error: unknown): boolean {
  return error instanceof Error ? error.name === 'NotAllowedError' : (error as { name?: unknown })?.name === 'NotAllowedError';
}

/** Plays the element; a refusal by the autoplay rules is reported, other failures ignored. */
export function playReporting(element: HTMLMediaElement, setAutoplayBlocked: (blocked: boolean) => void): Promise<boolean> {
  let attempt: Promise<void> | undefined;
  try {
    attempt = element.play();
  } catch (error) {
    if (isNotAllowed(error)) setAutoplayBlocked(true);
    return Promise.resolve(false);
  }
  if (!attempt) return Promise.resolve(false);
  return attempt.then(
    () => {
      setAutoplayBlocked(false);
      return true;
    },
    (error: unknown) => {
      if (isNotAllowed(error)) setAutoplayBlocked(true);
      return false;
    },
  );
}

export function startActiveTrack(env: StartEnv): ActiveStart | null {
  const track = env.slides[env.activeIndex];
  if (!track) return null;
  const kind = slideKind(track);
  const mark = new CancelMark();
  const start: ActiveStart = { kind, mark, sourceReady: false, end: () => mark.cancel() };

  switch (kind) {
    case 'none':
      clearSource(env.audioEl);
      return start;
    case 'embed':
      clearSource(env.audioEl);
      env.setLocalVideoMode(false);
      env.setCurrentTime(0);
      env.setDuration(finiteOrZero(track.durationSec ?? 0));
      env.playbackStarted(); // the embed plays it: a chain of failures ends here
      return start;
    case 'localVideo':
      startLocalVideo(env, track, start);
      return start;
    case 'directAudio':
      void startDirectAudio(env, track, start);
      return start;
  }
}

function startLocalVideo(env: StartEnv, track: Track, start: ActiveStart): void {
  clearSource(env.audioEl);
  env.setLocalVideoMode(true);
  env.setVisualizerEl(null);
  const video = env.videoEl;
  if (video) {
    const listeners = new AbortController();
    const on = (type: string, handler: () => void) => video.addEventListener(type, handler, { signal: listeners.signal });
    video.volume = env.volume();
    // Under heavy load WebKitGTK's media pipeline may play a file to its last
    // frame and then neither fire "ended" nor move: the feed would stay on the
    // clip. Still playing there a moment after the last "timeupdate", the
    // video counts as ended; one end per play-through either way.
    let endCounted = false;
    let stalledEnd: ReturnType<typeof setTimeout> | undefined;
    const onLastFrame = () =>
      !video.paused &&
      !video.seeking &&
      video.duration > 0 &&
      Number.isFinite(video.duration) &&
      video.currentTime >= video.duration - LAST_FRAME_S;
    const ended = () => {
      clearTimeout(stalledEnd);
      clearTimeout(stalledPlay);
      if (endCounted) return;
      endCounted = true;
      env.trackPlayed(track.id);
      env.advance();
    };
    // It may also stop mid-way: still "playing" with its file read, its
    // position never moving again. A short seek sets the pipeline going;
    // opening the file again could block the whole page.
    let stalledPlay: ReturnType<typeof setTimeout> | undefined;
    let nudges = 0;
    let lastTime = -1;
    const watchProgress = () => {
      clearTimeout(stalledPlay);
      stalledPlay = setTimeout(onStill, STALLED_PLAY_MS);
    };
    const onStill = () => {
      if (video.paused || video.ended || !env.isPlaying() || !hasSource(video) || onLastFrame()) return;
      // Data still on its way: a wait, not a stall. A seek that sits this long is one.
      if (!hasDataAhead(video)) {
        watchProgress();
        return;
      }
      if (nudges >= STALLED_PLAY_NUDGES) {
        env.advanceAfterError();
        return;
      }
      nudges += 1;
      video.currentTime = Math.min(video.currentTime + NUDGE_S, video.duration);
      watchProgress();
    };
    on('timeupdate', () => {
      env.setCurrentTime(video.currentTime);
      clearTimeout(stalledEnd);
      if (onLastFrame()) stalledEnd = setTimeout(() => onLastFrame() && ended(), STALLED_END_MS);
      if (video.currentTime !== lastTime) {
        lastTime = video.currentTime;
        watchProgress();
      }
    });
    on('loadedmetadata', () => env.setDuration(finiteOrZero(video.duration)));
    on('ended', ended);
    on('error', () => {
      clearTimeout(stalledPlay);
      if (hasSource(video)) env.advanceAfterError();
    });
    on('playing', () => {
      endCounted = false;
      env.setAutoplayBlocked(false);
      env.playbackStarted();
      watchProgress();
    });
    video.src = track.audioUrl;
    video.load();
    start.sourceReady = true;
    start.mark.onCancel(() => {
      listeners.abort();
      clearTimeout(stalledEnd);
      clearTimeout(stalledPlay);
      releaseSource(video);
    });
  }
  env.setCurrentTime(0);
  env.setDuration(0);
  if (video && env.isPlaying()) void playReporting(video, env.setAutoplayBlocked);
  start.mark.onCancel(() => env.setLocalVideoMode(false));
}

/** Whether the element holds the file's data a little beyond its position (or to its end). */
function hasDataAhead(element: HTMLMediaElement): boolean {
  const { buffered, currentTime, duration } = element;
  for (let i = 0; i < buffered.length; i++) {
    if (buffered.start(i) <= currentTime && buffered.end(i) >= Math.min(currentTime + DATA_AHEAD_S, duration)) return true;
  }
  return false;
}

/**
 * Where the active track's file comes from: a Blob (from a layer of the
 * cache, its download or a file read), none (the element is given the
 * address itself), or a download that stalled (the track fails).
 */
type Resolved = { blob?: Blob; stalled?: boolean };

/**
 * The track's file held in memory, taken before any other layer: the web
 * view opens a Blob read from the persistent layer (backed by the database's
 * file) several times slower than the same bytes held in memory, and the two
 * copies are the same file. A "local:" upload is read from the cache itself.
 */
function copyInMemory(track: Track): Blob | undefined {
  return track.audioUrl.startsWith('local:') ? undefined : getMemoryBlob(track.id);
}

/** Where the file comes from when memory holds no copy of it. */
async function resolveBlob(env: StartEnv, track: Track, mark: CancelMark): Promise<Resolved> {
  const { id, audioUrl } = track;
  if (audioUrl.startsWith('local:')) return { blob: await getCachedBlob(id) };
  if (audioUrl.startsWith('asset:')) {
    const read = await fetchWholeBlob(audioUrl, mark);
    if (read && !mark.cancelled) putMemoryBlob(id, read);
    return { blob: read };
  }
  const cached = await getCachedBlob(id);
  if (mark.cancelled) return {};
  if (cached) {
    putMemoryBlob(id, cached);
    return { blob: cached };
  }
  if (!audioUrl.startsWith('http')) return {};

  markDownloadFailed(id, false);
  env.setDownloadProgress(0);
  const showProgress = (percent: number) => {
    if (!mark.cancelled) env.setDownloadProgress(percent);
  };
  // A fetch ahead of this very track may be under way: it goes on as this
  // track's download instead of a second one.
  const joined = joinBackgroundFetch(id, mark, (received, length) => {
    const percent = progressWhileReading(received, length);
    if (percent !== undefined) showProgress(percent);
  });
  const release = holdActiveDownload();
  let blob: Blob;
  try {
    const outcome = await (joined ?? downloadWithProgress(audioUrl, mark, showProgress));
    if (mark.cancelled) return {};
    if (outcome.kind !== 'done') {
      env.setDownloadProgress(undefined);
      if (outcome.kind === 'failed' && outcome.stalled) {
        markDownloadFailed(id, true);
        return { stalled: true };
      }
      return {};
    }
    blob = outcome.blob;
    if (!joined) keepBlob(id, blob);
  } finally {
    release();
  }
  env.setDownloadProgress(100);
  setTimeout(() => env.clearFinishedProgress(), DONE_PROGRESS_MS);
  return { blob };
}

/**
 * The longest a start keeps the background waiting after its element got
 * its source, whatever becomes of it (it may neither play nor fail, such as
 * a paused feed's).
 */
export const START_HOLD_LIMIT_MS = 10_000;

function startDirectAudio(env: StartEnv, track: Track, start: ActiveStart): void {
  const { audioEl } = env;
  const { mark } = start;
  env.setLocalVideoMode(false);
  // The new track's position and length start from nothing in the render
  // that shows its slide, not in one of their own after it.
  env.setCurrentTime(0);
  env.setDuration(0);
  audioEl.pause();
  mark.onCancel(() => env.setDownloadProgress(undefined));
  // The background waits until this track has played a moment, or failed.
  const releaseBackground = holdForActiveStart();
  const timers: Array<ReturnType<typeof setTimeout>> = [];
  const releaseAfter = (ms: number) => timers.push(setTimeout(releaseBackground, ms));
  mark.onCancel(() => {
    for (const timer of timers) clearTimeout(timer);
    releaseBackground();
  });

  // A file held in memory is given to the element at once, in the task that
  // made the slide active: the element gets its source before the web view
  // paints the slide, and the engine's state changes with the slide's render.
  const inMemory = copyInMemory(track);
  if (inMemory) {
    playResolved(env, track, start, releaseBackground, releaseAfter, { blob: inMemory });
    return;
  }
  void resolveBlob(env, track, mark).then((resolved) => {
    if (!mark.cancelled) playResolved(env, track, start, releaseBackground, releaseAfter, resolved);
  });
}

/** Gives the element the resolved file (or the address) and plays it. */
function playResolved(
  env: StartEnv,
  track: Track,
  start: ActiveStart,
  releaseBackground: () => void,
  releaseAfter: (ms: number) => void,
  { blob, stalled }: Resolved,
): void {
  const { audioEl } = env;
  const { mark } = start;
  if (stalled) {
    // The host stopped sending: the element would wait on it the same way.
    console.warn('[Audio] download stalled, track failed:', track.audioUrl.slice(0, 80));
    releaseBackground();
    env.advanceAfterError();
    return;
  }
  if (!blob && track.audioUrl.startsWith('local:')) {
    releaseBackground();
    return; // stays silent
  }

  const source = blob ? URL.createObjectURL(blob) : track.audioUrl;
  if (blob) {
    const objectUrl = source;
    mark.onCancel(() => {
      // The element lets the file go first: a revoked address is never the
      // source of an element that could play, and the Blob can be freed.
      if (audioEl.src === objectUrl) releaseSource(audioEl);
      URL.revokeObjectURL(objectUrl);
    });
  }
  const play = () => {
    if (env.isPlaying()) void playReporting(audioEl, env.setAutoplayBlocked);
  };
  // An address played directly that stops sending fails like a download that does.
  const watchAddress = () => {
    mark.onCancel(
      watchStream(audioEl, () => {
        if (mark.cancelled) return;
        console.warn('[Audio] stream stalled, track failed:', track.audioUrl.slice(0, 80));
        env.advanceAfterError();
      }),
    );
  };
  // Fills the cache from the address while the element plays it directly.
  const fillInBackground = () => {
    void fetchWholeBlob(track.audioUrl, mark).then((filled) => {
      if (filled && !mark.cancelled) keepBlob(track.id, filled);
    });
  };

  audioEl.volume = env.volume();
  audioEl.ontimeupdate = () => {
    if (!mark.cancelled) env.setCurrentTime(audioEl.currentTime);
  };
  audioEl.onloadedmetadata = () => {
    if (!mark.cancelled) env.setDuration(finiteOrZero(audioEl.duration));
  };
  audioEl.onended = () => {
    if (mark.cancelled) return;
    env.trackPlayed(track.id);
    env.advance();
  };
  // An in-memory file is complete and was read without fault, so a failure
  // to open it is the media pipeline's, not the file's: WebKitGTK's GStreamer
  // source now and then hands the parser bytes of another range while the
  // type is being found (media error 4), and a second open succeeds. Such a
  // file is opened again a few times before the track counts as failed.
  //
  // A copy that still cannot be opened after that (a broken file in the
  // cache, or the fault again) is dropped from both layers and the track
  // plays from its address, streamed by the element; only a failure there is
  // the track's. A track whose only copy is the cache ("local:") fails.
  // The same fault meets the stream now and then (in the long-session
  // benchmark, right after the copy's): the fall-back is opened again as
  // often before it counts.
  // The handlers keep whether there was a copy, never the copy itself: the
  // web view was seen to keep a replaced error handler alive once it had
  // switched the source, and a dropped 5 MB file with it.
  const fromCopy = blob !== undefined;
  let reopensLeft = fromCopy ? BLOB_REOPENS : 0;
  let opened = source; // what the element was given last
  audioEl.onerror = () => {
    if (!hasSource(audioEl) || mark.cancelled) return;
    const onCopy = fromCopy && opened === source;
    if (reopensLeft > 0 && audioEl.readyState === HTMLMediaElement.HAVE_NOTHING) {
      reopensLeft -= 1;
      console.warn(`[Audio] opening ${onCopy ? 'the in-memory file' : 'the address'} again after error`, audioEl.error?.code);
      audioEl.src = opened;
      audioEl.load();
      play();
      return;
    }
    if (onCopy && isPrefetchable(track.audioUrl)) {
      console.warn('[Audio] copy cannot be opened, dropped; playing from the address, code:', audioEl.error?.code);
      opened = track.audioUrl;
      reopensLeft = BLOB_REOPENS;
      // The copy came from this address by a CORS request: asked the same
      // way, the stream stays audible through the spectrum view's graph.
      audioEl.crossOrigin = 'anonymous';
      void dropCopy(track.id).then(() => {
        if (!mark.cancelled) fillInBackground();
      });
      audioEl.src = track.audioUrl;
      audioEl.load();
      watchAddress();
      env.setVisualizerEl(audioEl);
      play();
      return;
    }
    console.warn('[Audio] onerror code:', audioEl.error?.code, 'src:', audioEl.src.slice(0, 80));
    releaseBackground();
    env.advanceAfterError();
  };
  audioEl.onplaying = () => {
    if (mark.cancelled) return;
    releaseAfter(QUIET_AFTER_START_MS);
    env.setAutoplayBlocked(false);
    env.playbackStarted();
  };
  audioEl.crossOrigin = null;
  audioEl.src = source;
  audioEl.load();
  if (!blob) watchAddress();
  start.sourceReady = true;
  env.setVisualizerEl(audioEl);
  releaseAfter(START_HOLD_LIMIT_MS);

  if (!env.isPlaying()) releaseBackground(); // a paused feed's start needs no quiet
  else {
    const fadeIn = env.takeFadeInNext();
    if (fadeIn) audioEl.volume = 0;
    void playReporting(audioEl, env.setAutoplayBlocked).then((played) => {
      if (!played) releaseBackground(); // refused, by the autoplay rules or otherwise
      if (!fadeIn) return;
      if (played && !mark.cancelled) env.fade(audioEl, 0, env.volume(), FADE_IN_MS);
      else audioEl.volume = env.volume();
    });
    resumeSuspendedCtx();
  }

  if (!blob && !track.audioUrl.startsWith('asset:')) fillInBackground();

  prefetchAhead(env.slides, env.activeIndex, mark);
}
