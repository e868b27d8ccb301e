// The embed state of the desktop feed, held outside React so that its rules
// run (and are tested) without a browser: one persistent YouTube iframe fed
// by load commands, the Facebook plugin layer with its fade-out, the layers'
// expanded mode, and `stopEmbeds` / `loadFacebookUnmuted` for the feed.
import type { Track } from '../track';
import { facebookPluginUrl, startFacebookActivation } from './facebook';
import type { MessageSource } from './messages';
import { EMBED_FADE_MS } from './handover';
import { postCommand, startYouTubeActivation, youtubeCommand, type CommandTarget } from './youtube';

export interface EmbedsState {
  /** The video id the iframe's address is built from; none means no iframe. */
  youtubeFrameVideoId: string | null;
  /** The video id last loaded into the iframe. */
  loadedYoutubeId: string | null;
  youtubeStarted: boolean;
  youtubeFading: boolean;
  /** The plugin address; none means no Facebook layer. */
  facebookUrl: string | null;
  loadedFacebookId: string | null;
  facebookFading: boolean;
  /** The YouTube and Facebook layers cover the whole feed instead of the card. */
  expandedVideo: boolean;
  /**
   * Counts the calls of `stopEmbeds`. The activations of the active slide
   * run again when it changes, so a slide whose embed was stopped builds it
   * anew even when its id, video and length stay the same.
   */
  stopCount: number;
}

export const INITIAL_EMBEDS_STATE: EmbedsState = {
  youtubeFrameVideoId: null,
  loadedYoutubeId: null,
  youtubeStarted: false,
  youtubeFading: false,
  facebookUrl: null,
  loadedFacebookId: null,
  facebookFading: false,
  expandedVideo: true,
  stopCount: 0,
};

export type EmbedSlide = Pick<Track, 'id' | 'durationSec' | 'youtubeId' | 'facebookId' | 'facebookIsReel'>;

export interface EmbedsControllerOptions {
  /** The hand-over after an embed's fade: `fadeInNext`, then `advance`. */
  handOver: () => void;
  messages: MessageSource;
  warn?: (text: string) => void;
}

export class EmbedsController {
  private state: EmbedsState = INITIAL_EMBEDS_STATE;
  private readonly listeners = new Set<() => void>();
  private frame: CommandTarget | null = null;
  private facebookLeaveTimer: ReturnType<typeof setTimeout> | null = null;
  // The running activations' ends; `stopEmbeds` ends them with the iframes.
  private endYouTubeActivation: (() => void) | null = null;
  private endFacebookActivation: (() => void) | null = null;

  constructor(private readonly options: EmbedsControllerOptions) {}

  readonly getState = (): EmbedsState => this.state;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(patch: Partial<EmbedsState>): void {
    const next = { ...this.state, ...patch };
    const changed = (Object.keys(patch) as Array<keyof EmbedsState>).some((key) => next[key] !== this.state[key]);
    if (!changed) return;
    this.state = next;
    for (const listener of [...this.listeners]) listener();
  }

  /** The YouTube iframe element, or none when it goes. */
  setYouTubeFrame(frame: CommandTarget | null): void {
    this.frame = frame;
  }

  private sendYouTube(text: string): void {
    if (this.state.youtubeFrameVideoId !== null) postCommand(this.frame, text);
  }

  /** Every load of the iframe: listen, then play. */
  youtubeFrameLoaded(): void {
    this.sendYouTube(youtubeCommand.listen());
    this.sendYouTube(youtubeCommand.play());
  }

  /** The play layer's click. */
  playClicked(): void {
    this.sendYouTube(youtubeCommand.play());
    this.set({ youtubeStarted: true });
  }

  /**
   * Runs when the active slide's `youtubeId`, `id` or `durationSec` changes;
   * the returned function ends the activation. A slide without a video stops
   * the iframe's video and leaves the iframe in place.
   */
  activateYouTube(slide: EmbedSlide | undefined): () => void {
    const videoId = slide?.youtubeId;
    if (!slide || !videoId) {
      this.sendYouTube(youtubeCommand.stop());
      return () => undefined;
    }
    this.set({ youtubeFading: false, youtubeStarted: false });
    if (this.state.youtubeFrameVideoId === null) this.set({ youtubeFrameVideoId: videoId });
    const loaded = this.state.loadedYoutubeId;
    if (loaded !== videoId) {
      this.set({ loadedYoutubeId: videoId });
      if (loaded !== null) this.sendYouTube(youtubeCommand.load(videoId));
    }
    const end = startYouTubeActivation({
      videoId,
      trackId: slide.id,
      durationSec: typeof slide.durationSec === 'number' ? slide.durationSec : 0,
      send: (text) => this.sendYouTube(text),
      setStarted: () => this.set({ youtubeStarted: true }),
      setFading: () => this.set({ youtubeFading: true }),
      handOver: () => this.options.handOver(),
      messages: this.options.messages,
      warn: this.options.warn,
    });
    this.endYouTubeActivation = end;
    return () => {
      end();
      if (this.endYouTubeActivation === end) this.endYouTubeActivation = null;
    };
  }

  private cancelFacebookLeave(): void {
    if (this.facebookLeaveTimer !== null) clearTimeout(this.facebookLeaveTimer);
    this.facebookLeaveTimer = null;
  }

  /**
   * Runs when the active slide's `facebookId` changes; the returned function
   * ends the activation. A slide without a Facebook video fades the layer out
   * and removes it 600 ms later.
   */
  activateFacebook(slide: EmbedSlide | undefined): () => void {
    this.cancelFacebookLeave();
    const facebookId = slide?.facebookId;
    if (!slide || !facebookId) {
      if (this.state.facebookUrl !== null) {
        this.set({ facebookFading: true });
        this.facebookLeaveTimer = setTimeout(() => {
          this.facebookLeaveTimer = null;
          // The loaded id goes with the address, so a return to the same video builds the layer again.
          this.set({ facebookUrl: null, loadedFacebookId: null, facebookFading: false });
        }, EMBED_FADE_MS);
      }
      return () => undefined;
    }
    if (this.state.loadedFacebookId !== facebookId || this.state.facebookUrl === null) {
      this.set({
        facebookUrl: facebookPluginUrl(facebookId, slide.facebookIsReel === true, true),
        loadedFacebookId: facebookId,
      });
    }
    this.set({ facebookFading: false });
    const end = startFacebookActivation({
      durationSec: slide.durationSec,
      setFading: () => this.set({ facebookFading: true }),
      handOver: () => this.options.handOver(),
      messages: this.options.messages,
    });
    this.endFacebookActivation = end;
    return () => {
      end();
      if (this.endFacebookActivation === end) this.endFacebookActivation = null;
    };
  }

  /** Runs when the active slide's `youtubeId` or `facebookId` changes: YouTube opens expanded, the rest in the card. */
  followActiveSlide(slide: EmbedSlide | undefined): void {
    this.set({ expandedVideo: Boolean(slide?.youtubeId) });
  }

  setExpandedVideo(expanded: boolean): void {
    this.set({ expandedVideo: expanded });
  }

  /**
   * Stops the YouTube video and removes the YouTube and Facebook iframes;
   * their running activations end with them (kick, watchdog, poll, message
   * listener and a hand-over still in its fade), so nothing moves the feed
   * until the activations run again.
   */
  stopEmbeds(): void {
    this.sendYouTube(youtubeCommand.stop());
    this.cancelFacebookLeave();
    this.endYouTubeActivation?.();
    this.endFacebookActivation?.();
    this.endYouTubeActivation = null;
    this.endFacebookActivation = null;
    this.set({
      stopCount: this.state.stopCount + 1,
      youtubeFrameVideoId: null,
      youtubeFading: false,
      youtubeStarted: false,
      loadedYoutubeId: null,
      loadedFacebookId: null,
      facebookUrl: null,
      facebookFading: false,
    });
  }

  /** A list started with a Facebook video plays it with sound. */
  loadFacebookUnmuted(id: string, isReel: boolean): void {
    this.cancelFacebookLeave();
    this.set({
      facebookUrl: facebookPluginUrl(id, isReel, false),
      loadedFacebookId: id,
      facebookFading: false,
    });
  }

  /** The screen goes. */
  dispose(): void {
    this.cancelFacebookLeave();
    this.endYouTubeActivation?.();
    this.endFacebookActivation?.();
    this.listeners.clear();
    this.frame = null;
  }
}
