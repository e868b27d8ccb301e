import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EmbedsController, type EmbedSlide } from '@/player/embeds/controller';
import { youtubeCommand } from '@/player/embeds/youtube';
import { FakeMessages, FB, YT } from './fakes';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function setUp() {
  const messages = new FakeMessages();
  const handOvers: number[] = [];
  const controller = new EmbedsController({ handOver: () => handOvers.push(Date.now()), messages, warn: () => undefined });
  const sent: string[] = [];
  controller.setYouTubeFrame({ contentWindow: { postMessage: (text: string) => sent.push(text) } });
  return { messages, controller, handOvers, sent };
}

const yt = (id: string, youtubeId: string, durationSec = 200): EmbedSlide => ({ id, youtubeId, durationSec });
const fb = (id: string, facebookId: string, durationSec = 30, facebookIsReel?: true): EmbedSlide => ({
  id,
  facebookId,
  durationSec,
  facebookIsReel,
});
const audio = (id: string): EmbedSlide => ({ id, durationSec: 120 });

describe('YouTube iframe lifetime', () => {
  it('creates the iframe with the first video and loads later ones into it', () => {
    const { controller, sent } = setUp();
    let end = controller.activateYouTube(yt('a', 'v1'));
    expect(controller.getState()).toMatchObject({ youtubeFrameVideoId: 'v1', loadedYoutubeId: 'v1' });
    expect(sent).toEqual([]);
    end();
    end = controller.activateYouTube(yt('b', 'v2'));
    expect(controller.getState()).toMatchObject({ youtubeFrameVideoId: 'v1', loadedYoutubeId: 'v2' });
    expect(sent).toEqual([youtubeCommand.load('v2')]);
    end();
    // Two adjacent slides of one video: no load; the kick plays it again.
    sent.length = 0;
    end = controller.activateYouTube(yt('c', 'v2'));
    expect(sent).toEqual([]);
    vi.advanceTimersByTime(1_800);
    expect(sent).toContain(youtubeCommand.play());
    expect(sent).not.toContain(youtubeCommand.load('v2'));
    end();
  });

  it('stops the video at once on a slide without one, keeping the iframe', () => {
    const { controller, sent } = setUp();
    controller.activateYouTube(yt('a', 'v1'))();
    controller.activateYouTube(audio('b'));
    expect(sent).toEqual([youtubeCommand.stop()]);
    expect(controller.getState().youtubeFrameVideoId).toBe('v1');
  });

  it('sends nothing to a missing iframe', () => {
    const { controller, sent } = setUp();
    controller.activateYouTube(audio('a'));
    controller.stopEmbeds();
    controller.playClicked();
    expect(sent).toEqual([]);
  });

  it.each([
    ['YouTube', (c: EmbedsController) => c.activateYouTube(yt('a', 'v1', 11))],
    ['Facebook', (c: EmbedsController) => c.activateFacebook(fb('a', 'f1', 11))],
  ])('stopEmbeds ends the running %s activation: no watchdog, poll, message or hand-over acts afterwards', (_kind, activate) => {
    const { controller, handOvers, messages, sent } = setUp();
    activate(controller);
    // An end already in its fade is dropped too.
    messages.post(YT, JSON.stringify({ event: 'onStateChange', info: 0 }));
    messages.post(FB, 'VIDEO_END');
    const stopsBefore = controller.getState().stopCount;
    controller.stopEmbeds();
    expect(controller.getState().stopCount).toBe(stopsBefore + 1);
    sent.length = 0;
    vi.advanceTimersByTime(400_000);
    messages.post(YT, JSON.stringify({ event: 'onStateChange', info: 0 }));
    messages.post(FB, 'VIDEO_END');
    vi.advanceTimersByTime(1_000);
    expect(handOvers).toEqual([]);
    expect(sent).toEqual([]);
    expect(messages.listeners.size).toBe(0);
  });

  it('stopEmbeds stops and removes the iframe; the next video builds a new one with its own id', () => {
    const { controller, sent } = setUp();
    controller.activateYouTube(yt('a', 'v1'))();
    controller.activateYouTube(yt('b', 'v2'))();
    sent.length = 0;
    controller.stopEmbeds();
    expect(sent).toEqual([youtubeCommand.stop()]);
    expect(controller.getState()).toMatchObject({
      youtubeFrameVideoId: null,
      loadedYoutubeId: null,
      youtubeStarted: false,
      youtubeFading: false,
    });
    controller.activateYouTube(yt('c', 'v3'));
    expect(controller.getState()).toMatchObject({ youtubeFrameVideoId: 'v3', loadedYoutubeId: 'v3' });
  });

  it('on load the iframe is sent listen, then play; the play layer click plays and sets started', () => {
    const { controller, sent } = setUp();
    controller.activateYouTube(yt('a', 'v1'));
    controller.youtubeFrameLoaded();
    expect(sent).toEqual([youtubeCommand.listen(), youtubeCommand.play()]);
    controller.playClicked();
    expect(sent.at(-1)).toBe(youtubeCommand.play());
    expect(controller.getState().youtubeStarted).toBe(true);
  });

  it('an end fades the overlay and hands over once after 600 ms; a new activation clears the flags', () => {
    const { controller, messages, handOvers } = setUp();
    const end = controller.activateYouTube(yt('a', 'v1'));
    messages.post(YT, JSON.stringify({ event: 'onStateChange', info: 1 }));
    expect(controller.getState().youtubeStarted).toBe(true);
    messages.post(YT, JSON.stringify({ event: 'onStateChange', info: 0 }));
    messages.post(YT, JSON.stringify({ event: 'infoDelivery', info: { playerState: 0 } }));
    expect(controller.getState().youtubeFading).toBe(true);
    vi.advanceTimersByTime(599);
    expect(handOvers.length).toBe(0);
    vi.advanceTimersByTime(1);
    expect(handOvers.length).toBe(1);
    end();
    controller.activateYouTube(yt('b', 'v2'));
    expect(controller.getState()).toMatchObject({ youtubeFading: false, youtubeStarted: false });
  });

  it('a late timer of an earlier slide never acts on a later one', () => {
    const { controller, messages, handOvers } = setUp();
    const first = controller.activateYouTube(yt('a', 'v1', 0));
    messages.post(YT, JSON.stringify({ event: 'onError', info: 150 }));
    vi.advanceTimersByTime(300); // the user scrolls on during the fade
    first();
    const second = controller.activateYouTube(yt('b', 'v2', 0));
    vi.advanceTimersByTime(299_999);
    expect(handOvers.length).toBe(0);
    expect(controller.getState().youtubeFading).toBe(false);
    second();
  });
});

describe('Facebook layer', () => {
  it('loads muted on activation and keeps the address for a second slide of the same video', () => {
    const { controller } = setUp();
    controller.activateFacebook(fb('a', '111', 30, true))();
    const url = controller.getState().facebookUrl;
    expect(url).toContain('muted=1');
    expect(url).toContain(encodeURIComponent('/reel/111'));
    controller.activateFacebook(fb('b', '111'));
    expect(controller.getState().facebookUrl).toBe(url);
  });

  it('a list started with a Facebook reel plays with sound; scrolling to another loads muted', () => {
    const { controller } = setUp();
    controller.stopEmbeds();
    controller.loadFacebookUnmuted('111', true);
    const end = controller.activateFacebook(fb('a', '111', 30, true));
    expect(controller.getState().facebookUrl).toMatch(/href=https%3A%2F%2Fwww\.facebook\.com%2Freel%2F111&.*muted=0/);
    end();
    controller.activateFacebook(fb('b', '222'));
    expect(controller.getState().facebookUrl).toContain('muted=1');
    expect(controller.getState().facebookUrl).toContain(encodeURIComponent('/watch?v=222'));
  });

  it('fades out and goes 600 ms after the slide leaves; returning within the fade cancels it', () => {
    const { controller } = setUp();
    controller.activateFacebook(fb('a', '111'))();
    controller.activateFacebook(audio('b'));
    expect(controller.getState().facebookFading).toBe(true);
    vi.advanceTimersByTime(300);
    controller.activateFacebook(fb('a', '111'));
    vi.advanceTimersByTime(1_000);
    expect(controller.getState()).toMatchObject({ facebookFading: false, loadedFacebookId: '111' });
    expect(controller.getState().facebookUrl).not.toBeNull();
  });

  it('a return to the same video after its layer went builds the layer again', () => {
    const { controller } = setUp();
    controller.activateFacebook(fb('a', '111'))();
    controller.activateFacebook(audio('b'));
    vi.advanceTimersByTime(600);
    expect(controller.getState().facebookUrl).toBeNull();
    controller.activateFacebook(fb('a', '111'));
    expect(controller.getState().facebookUrl).toContain('muted=1');
  });

  it('a pending fade-out does not remove a layer loaded by playTracks', () => {
    const { controller } = setUp();
    controller.activateFacebook(fb('a', '111'))();
    controller.activateFacebook(audio('b'));
    controller.stopEmbeds();
    controller.loadFacebookUnmuted('222', false);
    vi.advanceTimersByTime(600);
    expect(controller.getState().facebookUrl).toContain('muted=0');
  });

  it('hands over once on the end message; stopEmbeds clears the Facebook state', () => {
    const { controller, messages, handOvers } = setUp();
    controller.activateFacebook(fb('a', '111'));
    messages.post(FB, 'VIDEO_END');
    messages.post(FB, 'playback-end');
    expect(controller.getState().facebookFading).toBe(true);
    vi.advanceTimersByTime(599);
    expect(handOvers.length).toBe(0);
    vi.advanceTimersByTime(1);
    expect(handOvers.length).toBe(1);
    controller.stopEmbeds();
    expect(controller.getState()).toMatchObject({ facebookUrl: null, loadedFacebookId: null, facebookFading: false });
  });
});

describe('expanded mode', () => {
  it('opens YouTube expanded and everything else in the card; the buttons flip it until the next change', () => {
    const { controller } = setUp();
    expect(controller.getState().expandedVideo).toBe(true);
    controller.followActiveSlide(fb('a', '1'));
    expect(controller.getState().expandedVideo).toBe(false);
    controller.followActiveSlide(yt('b', 'v'));
    expect(controller.getState().expandedVideo).toBe(true);
    controller.setExpandedVideo(false);
    expect(controller.getState().expandedVideo).toBe(false);
    controller.followActiveSlide(yt('c', 'w'));
    expect(controller.getState().expandedVideo).toBe(true);
  });

  it('notifies subscribers only on real changes', () => {
    const { controller } = setUp();
    const listener = vi.fn();
    controller.subscribe(listener);
    controller.setExpandedVideo(true);
    expect(listener).not.toHaveBeenCalled();
    controller.setExpandedVideo(false);
    expect(listener).toHaveBeenCalledTimes(1);
  });
});
