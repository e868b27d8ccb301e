import { describe, expect, it, vi } from 'vitest';
import type { Slide } from '@/player/track';
import {
  initialPlaybackState,
  onActiveSlideChanged,
  onAudioError,
  onEndedSwitch,
  onPlayIntent,
  type TouchAudio,
  type TouchPlaybackEnv,
} from '@/player/touch/playback';
import { SILENT_MP3 } from '@/player/touch/silent';

/** An audio element that records what it was told; `play` answers as set. */
class FakeAudio implements TouchAudio {
  src = '';
  loop = false;
  volume = 1;
  paused = true;
  log: string[] = [];
  refuse: Error | null = null;
  play() {
    this.log.push(`play ${this.src}`);
    if (this.refuse) return Promise.reject(this.refuse);
    this.paused = false;
    return Promise.resolve();
  }
  pause() {
    this.log.push('pause');
    this.paused = true;
  }
}

const audio = (id: string, slug = 'background-music'): Slide => ({ id, title: id, artist: '', audioUrl: `https://cdn.example/${id}.mp3`, durationSec: 1, source: 's', channelSlug: slug });
const youtube = (id: string): Slide => ({ ...audio(id), audioUrl: `yt:${id}`, youtubeId: id });

function setup(slides: Slide[], active = 0, options: { blobs?: Record<string, Blob> } = {}) {
  const element = new FakeAudio();
  const calls: string[] = [];
  let index = active;
  let playing = false;
  let pill = false;
  const failedIds = new Set<string>();
  const env: TouchPlaybackEnv = {
    audio: element,
    state: initialPlaybackState(),
    slides: () => slides,
    activeIndex: () => index,
    volume: () => 0.7,
    setActive: (i) => {
      index = i;
      calls.push(`active ${i}`);
    },
    resetTimes: () => calls.push('times 0'),
    scrollToSlide: (i) => calls.push(`scroll ${i}`),
    setPlaying: (p) => {
      playing = p;
    },
    setPillShown: (shown) => {
      pill = shown;
    },
    checkGrowth: () => calls.push('growth'),
    switchSession: () => calls.push('session switch'),
    prepareSession: () => calls.push('session prepare'),
    memoryBlob: (id) => options.blobs?.[id],
    dropMemoryCopy: (id) => calls.push(`drop ${id}`),
    keepInMemory: (slide) => calls.push(`download ${slide.id}`),
    localBlob: async () => undefined,
    createObjectUrl: () => 'blob:page/1',
    revokeObjectUrl: (url) => calls.push(`revoke ${url}`),
    markFailed: (id, failed) => (failed ? failedIds.add(id) : failedIds.delete(id)),
  };
  return { env, element, calls, active: () => index, playing: () => playing, pill: () => pill, failed: () => [...failedIds] };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('the switch inside the end event', () => {
  it('on the last slide stops playing and does not wrap', () => {
    const t = setup([audio('a'), audio('b')], 1);
    expect(onEndedSwitch(t.env)).toBe('stopped');
    expect(t.playing()).toBe(false);
    expect(t.active()).toBe(1);
    expect(t.element.log).toEqual([]);
  });

  it('before an embed moves there and leaves the element idle', () => {
    const t = setup([audio('a'), youtube('v')]);
    t.env.state.currentSource = 'https://cdn.example/a.mp3';
    expect(onEndedSwitch(t.env)).toBe('embed');
    expect(t.calls).toEqual(['active 1', 'times 0', 'scroll 1']);
    expect(t.element.log).toEqual([]);
    expect(t.env.state.currentSource).toBe('');
    // The following preparation keeps the element idle: no silent loop.
    onActiveSlideChanged(t.env);
    expect(t.element.log).toEqual([]);
    expect(t.env.state.skip).toBeNull();
  });

  it('before audio sets the next source and plays it within the call', () => {
    const t = setup([audio('a'), audio('b'), audio('c')]);
    expect(onEndedSwitch(t.env)).toBe('audio');
    expect(t.element.src).toBe('https://cdn.example/b.mp3');
    expect(t.element.log).toEqual(['play https://cdn.example/b.mp3']);
    expect(t.calls).toEqual(['active 1', 'times 0', 'scroll 1', 'session switch', 'growth']);
    // The preparation that follows does not set the source again.
    onActiveSlideChanged(t.env);
    expect(t.element.log).toHaveLength(1);
  });

  it("drops the end and the failure of a track the user scrolled away from; the active slide's own end moves on", () => {
    const t = setup([audio('a'), audio('b'), audio('c'), audio('d'), audio('e')]);
    t.env.state.userActivated = true;
    onActiveSlideChanged(t.env);
    // The user's scroll has made slide 2 active; its preparation has not run yet.
    t.env.setActive(2);
    t.calls.length = 0;
    expect(onEndedSwitch(t.env)).toBe('dropped');
    expect(onAudioError(t.env, 'https://cdn.example/a.mp3', 'http://page/')).toBeNull();
    expect(t.calls).toEqual([]);
    expect(t.element.log).toEqual(['play https://cdn.example/a.mp3']);
    // The user's slide starts from its own preparation, and its end moves on.
    onActiveSlideChanged(t.env);
    expect(t.element.log.at(-1)).toBe('play https://cdn.example/c.mp3');
    expect(onEndedSwitch(t.env)).toBe('audio');
    expect(t.active()).toBe(3);
    expect(t.element.src).toBe('https://cdn.example/d.mp3');
    // The track the end switch started names its own slide.
    expect(onEndedSwitch(t.env)).toBe('audio');
    expect(t.active()).toBe(4);
  });

  it('a slide whose track the element already holds takes over its end', () => {
    // The same track on two slides in a row: scrolling on reloads nothing,
    // and the end that follows is the new slide's.
    const t = setup([audio('a'), { ...audio('a'), channelSlug: 'other' }, audio('c')]);
    t.env.state.userActivated = true;
    onActiveSlideChanged(t.env);
    t.env.setActive(1);
    onActiveSlideChanged(t.env);
    expect(t.element.log).toEqual(['play https://cdn.example/a.mp3', 'play https://cdn.example/a.mp3']);
    expect(onEndedSwitch(t.env)).toBe('audio');
    expect(t.active()).toBe(2);
  });

  it('leaves the source alone only for the slide it moved to: a next pressed before the page drew gets its own', () => {
    const t = setup([audio('a'), audio('b'), audio('c')]);
    t.env.state.userActivated = true;
    onActiveSlideChanged(t.env);
    expect(onEndedSwitch(t.env)).toBe('audio');
    // The lock screen's next, in the same turn: one preparation follows, for slide 2.
    t.env.setActive(2);
    onActiveSlideChanged(t.env);
    expect(t.element.src).toBe('https://cdn.example/c.mp3');
    expect(t.element.log.at(-1)).toBe('play https://cdn.example/c.mp3');
    expect(t.env.state.skip).toBeNull();
  });

  it('ignores a refused play inside the event', async () => {
    const t = setup([audio('a'), audio('b')]);
    t.element.refuse = Object.assign(new Error('no'), { name: 'NotAllowedError' });
    onEndedSwitch(t.env);
    await flush();
    expect(t.pill()).toBe(false);
  });
});

describe('source preparation', () => {
  it('loads but does not play before the first tap; a refusal afterwards shows the pill', async () => {
    const t = setup([audio('a'), audio('b')]);
    onActiveSlideChanged(t.env);
    expect(t.element.src).toBe('https://cdn.example/a.mp3');
    expect(t.element.log).toEqual([]);
    expect(t.element.volume).toBe(0.7);

    t.element.refuse = Object.assign(new Error('blocked'), { name: 'NotAllowedError' });
    onPlayIntent(t.env, true);
    await flush();
    expect(t.env.state.userActivated).toBe(true);
    expect(t.pill()).toBe(true);

    t.element.refuse = null;
    t.env.setActive(1);
    onActiveSlideChanged(t.env);
    await flush();
    expect(t.element.log.at(-1)).toBe('play https://cdn.example/b.mp3');
    expect(t.pill()).toBe(false);
  });

  it('other refusals do not show the pill', async () => {
    const t = setup([audio('a')]);
    t.env.state.userActivated = true;
    t.element.refuse = Object.assign(new Error('gone'), { name: 'AbortError' });
    onActiveSlideChanged(t.env);
    await flush();
    expect(t.pill()).toBe(false);
  });

  it('runs the silent loop on an embed slide, once', () => {
    const t = setup([youtube('v'), { ...audio('t'), tiktokId: '9' }]);
    onActiveSlideChanged(t.env);
    expect(t.element).toMatchObject({ src: SILENT_MP3, loop: true, volume: 0 });
    expect(t.env.state.currentSource).toBe('silent');
    t.env.setActive(1);
    onActiveSlideChanged(t.env);
    expect(t.element.log).toEqual([`play ${SILENT_MP3}`]);
  });

  it('plays a playlist track from memory when this page holds it, and fetches it otherwise', () => {
    const held = new Blob(['x']);
    const t = setup([audio('p1', 'playlist'), audio('p2', 'playlist'), audio('c1')], 0, { blobs: { p2: held, c1: held } });
    onActiveSlideChanged(t.env);
    expect(t.element.src).toBe('https://cdn.example/p1.mp3');
    expect(t.calls).toContain('download p1');
    t.env.setActive(1);
    onActiveSlideChanged(t.env);
    expect(t.element.src).toBe('blob:page/1');
    // A channel track never comes from memory.
    t.env.setActive(2);
    onActiveSlideChanged(t.env);
    expect(t.element.src).toBe('https://cdn.example/c1.mp3');
    expect(t.calls).toContain('revoke blob:page/1');
    expect(t.calls.filter((c) => c.startsWith('download'))).toEqual(['download p1']);
  });

  it('plays a "local:" track from the cache, or hands the address on to fail', async () => {
    const t = setup([{ ...audio('l1', 'playlist'), audioUrl: 'local:cache-1' }]);
    const lookups: string[] = [];
    t.env.localBlob = async (id) => {
      lookups.push(id);
      return id === 'cache-1' ? new Blob(['x']) : undefined;
    };
    onActiveSlideChanged(t.env);
    await flush();
    expect(lookups).toEqual(['cache-1']);
    expect(t.element.src).toBe('blob:page/1');
    expect(t.calls.some((c) => c.startsWith('download'))).toBe(false);

    const u = setup([{ ...audio('l2', 'playlist'), audioUrl: 'local:missing' }]);
    onActiveSlideChanged(u.env);
    await flush();
    expect(u.element.src).toBe('local:missing');
  });
});

describe('errors and the play intent', () => {
  it('moves on after an error only to an audio slide, without scrolling; the failed tracks are marked until tried again', () => {
    const t = setup([audio('a'), audio('b'), youtube('v')]);
    expect(onAudioError(t.env, '', 'http://page/')).toBeNull();
    expect(onAudioError(t.env, 'http://page/', 'http://page/')).toBeNull();
    expect(t.failed()).toEqual([]);
    expect(onAudioError(t.env, 'https://cdn.example/a.mp3', 'http://page/')).toBe(1);
    expect(t.calls).toEqual(['active 1']);
    expect(t.failed()).toEqual(['a']);
    // Before an embed slide the feed stays, and the track still counts as failed.
    expect(onAudioError(t.env, 'https://cdn.example/b.mp3', 'http://page/')).toBeNull();
    expect(t.active()).toBe(1);
    expect(t.failed()).toEqual(['a', 'b']);
    // Back on the first slide: its track is tried again, the other stays marked.
    t.env.setActive(0);
    onActiveSlideChanged(t.env);
    expect(t.failed()).toEqual(['b']);
    expect(t.element.src).toBe('https://cdn.example/a.mp3');
  });

  it('a memory copy that cannot be opened is dropped and the track streams from its address; a "local:" copy fails as before', async () => {
    const blobs = { p1: new Blob(['garbage']), l1: new Blob(['garbage']) };
    const t = setup([audio('p1', 'playlist'), audio('b')], 0, { blobs });
    t.env.state.userActivated = true;
    onActiveSlideChanged(t.env);
    expect(t.element.src).toBe('blob:page/1');
    expect(onAudioError(t.env, 'blob:page/1', 'http://page/')).toBeNull();
    expect(t.calls).toContain('drop p1');
    expect(t.calls).toContain('revoke blob:page/1');
    expect(t.element.src).toBe('https://cdn.example/p1.mp3');
    expect(t.element.log.at(-1)).toBe('play https://cdn.example/p1.mp3');
    expect(t.active()).toBe(0);
    expect(t.failed()).toEqual([]);
    // The address fails too: that is the track's error, and the feed moves on.
    expect(onAudioError(t.env, 'https://cdn.example/p1.mp3', 'http://page/')).toBe(1);
    expect(t.failed()).toEqual(['p1']);

    const local = { ...audio('l1', 'playlist'), audioUrl: 'local:l1' };
    const u = setup([local, audio('b')], 0);
    u.env.localBlob = async () => blobs.l1;
    onActiveSlideChanged(u.env);
    await flush();
    expect(u.element.src).toBe('blob:page/1');
    expect(onAudioError(u.env, 'blob:page/1', 'http://page/')).toBe(1);
    expect(u.calls.some((c) => c.startsWith('drop'))).toBe(false);
  });

  it('plays only a prepared slide: a new one starts from its own preparation', async () => {
    const t = setup([audio('a'), audio('b')]);
    onActiveSlideChanged(t.env);
    t.env.setActive(1);
    onPlayIntent(t.env, true);
    expect(t.element.log).toEqual([]);
    onActiveSlideChanged(t.env);
    expect(t.element.log).toEqual(['play https://cdn.example/b.mp3']);
  });

  it('does nothing on embed slides and pauses audio slides', () => {
    const t = setup([youtube('v'), audio('a')]);
    onPlayIntent(t.env, true);
    expect(t.element.log).toEqual([]);
    expect(t.env.state.userActivated).toBe(false);
    t.env.setActive(1);
    onPlayIntent(t.env, false);
    expect(t.element.log).toEqual(['pause']);
  });
});
