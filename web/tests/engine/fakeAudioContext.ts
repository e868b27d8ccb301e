// A stand-in for the browser's AudioContext: it counts the contexts made and
// the keep-alive oscillators started, resumes at once, and gives each media
// element a source node that records what it is connected to.
import { vi } from 'vitest';

export class FakeSourceNode {
  connections: unknown[] = [];
  connect(to: unknown) {
    this.connections.push(to);
  }
  disconnect() {
    this.connections = [];
  }
}

export class FakeAudioContext {
  static made = 0;
  state: AudioContextState = 'suspended';
  oscillators = 0;
  readonly destination = { name: 'speakers' };
  readonly createMediaElementSource = vi.fn((element: HTMLMediaElement) => {
    void element;
    return new FakeSourceNode();
  });
  constructor() {
    FakeAudioContext.made += 1;
  }
  resume() {
    this.state = 'running';
    return Promise.resolve();
  }
  createGain() {
    return { gain: { value: 1 }, connect: () => undefined };
  }
  createOscillator() {
    return { connect: () => undefined, start: () => (this.oscillators += 1) };
  }
}
