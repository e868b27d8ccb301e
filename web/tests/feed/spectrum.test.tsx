// The spectrum view: its options and accent gradient, its life over the
// shared AudioContext with a fake context and a fake analyzer library, and
// when the track card shows it instead of the sound bars.
import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { currentAudioCtx, getAudioCtx, resumeVisualizerCtx } from '@/player/engine';
import { SPECTRUM_OPTIONS, trackGradient, type RoutedAudioElement } from '@/player/feed/spectrum';
import { SpectrumVisualizer } from '@/player/feed/SpectrumVisualizer';
import { TrackCard, type TrackCardProps } from '@/player/feed/TrackCard';
import { FakeAudioContext, FakeSourceNode } from '../engine/fakeAudioContext';
import { cardProps, cardTrack } from './cardProps';

// The analyzer library stand-in: records every instance; connects its source
// to its own input as the library does, and lets go of it when destroyed.
const lib = vi.hoisted(() => {
  class FakeAnalyzer {
    static instances: FakeAnalyzer[] = [];
    static failAt: 'constructor' | 'registerGradient' | null = null;
    readonly input = { name: 'analyzer input' };
    readonly canvas = document.createElement('canvas');
    readonly registered: { name: string; options: unknown }[] = [];
    gradient: string;
    destroyed = false;
    constructor(
      readonly container: HTMLElement,
      readonly options: Record<string, unknown> & { source: { connect(to: unknown): void; disconnect(): void } },
    ) {
      if (FakeAnalyzer.failAt === 'constructor') throw new Error('no canvas');
      this.gradient = String(options.gradient);
      options.source.connect(this.input);
      container.appendChild(this.canvas);
      FakeAnalyzer.instances.push(this);
    }
    registerGradient(name: string, options: unknown) {
      if (FakeAnalyzer.failAt === 'registerGradient') throw new Error('bad gradient');
      this.registered.push({ name, options });
    }
    destroy() {
      this.destroyed = true;
      this.options.source.disconnect();
      this.canvas.remove();
    }
  }
  return { FakeAnalyzer };
});
vi.mock('@/player/feed/loadAnalyzer', () => ({ loadAnalyzerClass: async () => lib.FakeAnalyzer }));
const { FakeAnalyzer } = lib;

/** Lets the on-demand load and the context's promises settle. */
async function settle() {
  await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
}

/** Waits until `count` analyzers were made, then lets anything still pending settle. */
async function analyzersMade(count: number) {
  await vi.waitFor(() => expect(FakeAnalyzer.instances.length).toBeGreaterThanOrEqual(count));
  await settle();
  expect(FakeAnalyzer.instances).toHaveLength(count);
}

function audioElement(playing = false): RoutedAudioElement & HTMLAudioElement {
  const element = document.createElement('audio');
  if (playing) Object.defineProperty(element, 'paused', { value: false });
  return element;
}

const nodeOf = (element: RoutedAudioElement) => element._audioSourceNode as unknown as FakeSourceNode;

/** A shared context made by the engine, running unless told otherwise. */
async function sharedContext(running = true): Promise<FakeAudioContext> {
  const ctx = getAudioCtx() as unknown as FakeAudioContext;
  if (running) await act(async () => resumeVisualizerCtx());
  return ctx;
}

beforeEach(() => {
  FakeAnalyzer.instances = [];
  FakeAnalyzer.failAt = null;
  FakeAudioContext.made = 0;
  vi.stubGlobal('AudioContext', FakeAudioContext);
  vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
});

afterEach(() => {
  cleanup();
  // The engine forgets a closed context: each test starts with none.
  const ctx = currentAudioCtx() as unknown as FakeAudioContext | null;
  if (ctx) ctx.state = 'closed';
  currentAudioCtx();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('options and gradient', () => {
  test('the output to the speakers is left at the library\'s default', () => {
    // While an analyzer exists the element is heard through it: turning its output off would mute the track.
    expect(SPECTRUM_OPTIONS).not.toHaveProperty('connectSpeakers');
  });

  test.each([
    { accent: '#4f46e5', rgb: '79,70,229' },
    { accent: '#4fzze5', rgb: '79,0,229' },
    { accent: '#F59E0B', rgb: '245,158,11' },
    { accent: '#4z46e5', rgb: '0,70,229' },
    { accent: '#abc', rgb: '171,0,0' },
  ])('$accent gives rgba($rgb, …)', ({ accent, rgb }) => {
    expect(trackGradient(accent)).toEqual({
      bgColor: 'transparent',
      colorStops: [
        { pos: 0, color: `rgba(${rgb},1)` },
        { pos: 0.45, color: `rgba(${rgb},0.82)` },
        { pos: 1, color: `rgba(${rgb},0.22)` },
      ],
    });
  });
});

describe('the analyzer over the shared context', () => {
  test('nothing is built, and no context made, while none exists', async () => {
    const element = audioElement(true);
    const { container } = render(<SpectrumVisualizer audioEl={element} accent="#4f46e5" />);
    await settle();
    expect(FakeAnalyzer.instances).toHaveLength(0);
    expect(FakeAudioContext.made).toBe(0);
    expect(element._audioSourceNode).toBeUndefined();
    expect(container.querySelector('[data-spectrum]')?.childElementCount).toBe(0);
  });

  test('a suspended context builds nothing until "audioCtxReady" reports it running', async () => {
    const ctx = await sharedContext(false);
    const element = audioElement(true);
    const { container } = render(<SpectrumVisualizer audioEl={element} accent="#4f46e5" />);
    await settle();
    expect(FakeAnalyzer.instances).toHaveLength(0);
    expect(ctx.createMediaElementSource).not.toHaveBeenCalled();

    await act(async () => resumeVisualizerCtx());
    await analyzersMade(1);
    expect(FakeAnalyzer.instances).toHaveLength(1);
    const [analyzer] = FakeAnalyzer.instances;
    const node = nodeOf(element);
    expect(analyzer.options).toEqual({ ...SPECTRUM_OPTIONS, audioCtx: ctx, source: node });
    expect(analyzer.container).toBe(container.querySelector('[data-spectrum]'));
    expect(analyzer.registered).toEqual([{ name: 'track', options: trackGradient('#4f46e5') }]);
    expect(analyzer.gradient).toBe('track');
    // Heard through the analyzer only, and playing on.
    expect(node.connections).toEqual([analyzer.input]);
    expect(HTMLMediaElement.prototype.play).toHaveBeenCalledTimes(1);
  });

  test('a paused element is not started by the build', async () => {
    await sharedContext();
    render(<SpectrumVisualizer audioEl={audioElement(false)} accent="#4f46e5" />);
    await analyzersMade(1);
    expect(FakeAnalyzer.instances).toHaveLength(1);
    expect(HTMLMediaElement.prototype.play).not.toHaveBeenCalled();
  });

  test('a new accent on the same element swaps the gradient without a rebuild', async () => {
    await sharedContext();
    const element = audioElement(true);
    const { rerender } = render(<SpectrumVisualizer audioEl={element} accent="#4f46e5" />);
    await analyzersMade(1);
    rerender(<SpectrumVisualizer audioEl={element} accent="#10b981" />);
    await settle();
    expect(FakeAnalyzer.instances).toHaveLength(1);
    const [analyzer] = FakeAnalyzer.instances;
    expect(analyzer.destroyed).toBe(false);
    expect(analyzer.registered.at(-1)).toEqual({ name: 'track', options: trackGradient('#10b981') });
    expect(analyzer.gradient).toBe('track');
  });

  test('a new element rebuilds; each element gets one source node across rebuilds, heard once', async () => {
    const ctx = await sharedContext();
    const first = audioElement(true);
    const second = audioElement(true);
    const view = render(<SpectrumVisualizer audioEl={first} accent="#4f46e5" />);
    await analyzersMade(1);
    view.rerender(<SpectrumVisualizer audioEl={second} accent="#4f46e5" />);
    await analyzersMade(2);
    const [a, b] = FakeAnalyzer.instances;
    expect(FakeAnalyzer.instances).toHaveLength(2);
    expect(a.destroyed).toBe(true);
    expect(b.options.source).toBe(nodeOf(second));
    expect(nodeOf(first).connections).toEqual([ctx.destination]);
    expect(view.container.querySelectorAll('canvas')).toHaveLength(1);

    // The view goes (an embed slide) and comes back on the first element.
    view.unmount();
    render(<SpectrumVisualizer audioEl={first} accent="#4f46e5" />);
    await analyzersMade(3);
    const c = FakeAnalyzer.instances[2];
    expect(c.options.source).toBe(nodeOf(first));
    expect(ctx.createMediaElementSource).toHaveBeenCalledTimes(2);
    expect(ctx.createMediaElementSource.mock.calls.map(([element]) => element)).toEqual([first, second]);
    // Not also still straight to the speakers: the track would play twice as loud.
    expect(nodeOf(first).connections).toEqual([c.input]);
  });

  test('an element that changes while the library loads gets the only analyzer', async () => {
    const ctx = await sharedContext();
    const first = audioElement(true);
    const second = audioElement(true);
    const { rerender } = render(<SpectrumVisualizer audioEl={first} accent="#4f46e5" />);
    rerender(<SpectrumVisualizer audioEl={second} accent="#4f46e5" />);
    await analyzersMade(1);
    expect(FakeAnalyzer.instances[0].options.source).toBe(nodeOf(second));
    expect(ctx.createMediaElementSource.mock.calls.map(([element]) => element)).toEqual([second]);
  });

  test('an accent that changes while the library loads makes one analyzer in the new colour', async () => {
    await sharedContext();
    const element = audioElement(true);
    const { rerender } = render(<SpectrumVisualizer audioEl={element} accent="#4f46e5" />);
    rerender(<SpectrumVisualizer audioEl={element} accent="#10b981" />);
    await analyzersMade(1);
    expect(FakeAnalyzer.instances[0].registered).toEqual([{ name: 'track', options: trackGradient('#10b981') }]);
  });

  test('clean-up destroys the analyzer and connects the node straight to the destination', async () => {
    const ctx = await sharedContext();
    const element = audioElement(true);
    const { container, unmount, rerender } = render(<SpectrumVisualizer audioEl={element} accent="#4f46e5" />);
    await analyzersMade(1);
    const [analyzer] = FakeAnalyzer.instances;
    rerender(<SpectrumVisualizer audioEl={null} accent="#4f46e5" />);
    expect(analyzer.destroyed).toBe(true);
    expect(container.querySelector('canvas')).toBeNull();
    expect(nodeOf(element).connections).toEqual([ctx.destination]);

    rerender(<SpectrumVisualizer audioEl={element} accent="#4f46e5" />);
    await analyzersMade(2);
    unmount();
    expect(FakeAnalyzer.instances.every((made) => made.destroyed)).toBe(true);
    expect(nodeOf(element).connections).toEqual([ctx.destination]);
  });

  test.each(['constructor', 'registerGradient'] as const)(
    'a failing %s leaves the strip empty and the element heard through the destination',
    async (failAt) => {
      const ctx = await sharedContext();
      FakeAnalyzer.failAt = failAt;
      const element = audioElement(true);
      const { container } = render(<SpectrumVisualizer audioEl={element} accent="#4f46e5" />);
      await vi.waitFor(() => expect(nodeOf(element)?.connections).toEqual([ctx.destination]));
      await settle();
      expect(container.querySelector('canvas')).toBeNull();
      expect(FakeAnalyzer.instances.every((made) => made.destroyed)).toBe(true);
      expect(nodeOf(element).connections).toEqual([ctx.destination]);
    },
  );

  test('an element that cannot be given a node is handed to the library itself', async () => {
    const ctx = await sharedContext();
    ctx.createMediaElementSource.mockImplementation(() => {
      throw new Error('already connected elsewhere');
    });
    const element = audioElement(true);
    // The real library would connect the element itself; the stand-in needs a connectable source.
    Object.assign(element, { connect: () => undefined, disconnect: () => undefined });
    render(<SpectrumVisualizer audioEl={element} accent="#4f46e5" />);
    await analyzersMade(1);
    expect(FakeAnalyzer.instances[0].options.source).toBe(element);
    expect(element._audioSourceNode).toBeUndefined();
  });
});

describe('the sound strip of the track card', () => {
  const element = document.createElement('audio');
  // The active card with the engine's element playing an in-memory file.
  const stripProps = (overrides: Partial<TrackCardProps>) =>
    cardProps({ audioEl: element, audioSrc: 'blob:http://localhost:3001/5b1c', ...overrides });

  test.each([
    { name: 'active card playing an in-memory file', overrides: {}, shows: 'spectrum' },
    { name: 'a remote address played directly', overrides: { audioSrc: 'https://x/1047.mp3' }, shows: 'bars' },
    { name: 'no source yet', overrides: { audioSrc: '' }, shows: 'bars' },
    { name: 'a card that is not active', overrides: { isActive: false, audioEl: null, audioSrc: undefined }, shows: 'bars' },
    { name: 'the element withdrawn (local video)', overrides: { audioEl: null }, shows: 'bars' },
    { name: 'a video slide', overrides: { track: { ...cardTrack, youtubeId: 'a', audioUrl: 'yt:a' } }, shows: 'nothing' },
  ])('$name: $shows', ({ overrides, shows }) => {
    const { container } = render(<TrackCard {...stripProps(overrides as Partial<TrackCardProps>)} />);
    expect(container.querySelector('[data-spectrum]') !== null).toBe(shows === 'spectrum');
    expect(container.querySelector('[data-sound-bars]') !== null).toBe(shows === 'bars');
  });
});
