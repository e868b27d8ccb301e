import { afterEach, describe, expect, it, vi } from 'vitest';
import { emit, listen } from '@/shell/event';

type Invoke = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;

/** A stand-in for the shell's bridge: a callback table like the real one and a scripted invoke. */
function installBridge(impl: Invoke) {
  const callbacks = new Map<number, (data: unknown) => void>();
  let next = 1;
  const invoke = vi.fn(impl);
  window.__PAVIX_IPC__ = {
    invoke,
    transformCallback: (fn) => {
      const id = next++;
      callbacks.set(id, fn);
      return id;
    },
    unregisterCallback: (id) => {
      callbacks.delete(id);
    },
  };
  /** What the shell's delivery does for one listener. */
  const deliver = (id: number, data: unknown) => callbacks.get(id)?.(data);
  return { invoke, callbacks, deliver };
}

afterEach(() => {
  delete window.__PAVIX_IPC__;
});

describe('listen', () => {
  it('registers a callback, hears deliveries, and stops once on unlisten', async () => {
    const { invoke, callbacks, deliver } = installBridge(async (cmd) => (cmd === 'plugin:event|listen' ? 41 : null));
    const heard: unknown[] = [];
    const unlisten = await listen<{ n: number }>('google-auth-result', (e) => heard.push(e));

    expect(invoke).toHaveBeenCalledWith('plugin:event|listen', {
      event: 'google-auth-result',
      target: { kind: 'Any' },
      handler: 1,
    });
    deliver(1, { event: 'google-auth-result', id: 41, payload: { n: 1 } });
    expect(heard).toEqual([{ event: 'google-auth-result', id: 41, payload: { n: 1 } }]);

    unlisten();
    unlisten();
    expect(callbacks.size).toBe(0);
    expect(invoke.mock.calls.filter(([cmd]) => cmd === 'plugin:event|unlisten')).toEqual([
      ['plugin:event|unlisten', { event: 'google-auth-result', eventId: 41 }],
    ]);
    deliver(1, { event: 'google-auth-result', id: 41, payload: { n: 2 } });
    expect(heard).toHaveLength(1);
  });

  it('a refused listen rejects with the plain text and keeps no callback', async () => {
    const { callbacks } = installBridge(() => Promise.reject('plugin:event|listen not allowed'));
    await expect(listen('x', () => {})).rejects.toBe('plugin:event|listen not allowed');
    expect(callbacks.size).toBe(0);
  });

  it('a failing unlisten call is swallowed', async () => {
    installBridge(async (cmd) => {
      if (cmd === 'plugin:event|unlisten') throw 'gone';
      return 3;
    });
    const unlisten = await listen('x', () => {});
    expect(() => unlisten()).not.toThrow();
    await Promise.resolve();
  });

  it('without the bridge (plain browser) rejects with a text', async () => {
    await expect(listen('x', () => {})).rejects.toBe('IPC bridge not available');
    window.__PAVIX_IPC__ = { invoke: vi.fn() };
    await expect(listen('x', () => {})).rejects.toBe('IPC bridge not available');
  });
});

describe('emit', () => {
  it('sends the event with its payload, or without one', async () => {
    const { invoke } = installBridge(async () => null);
    await emit('music-ping', { a: 1 });
    await emit('music-ping');
    expect(invoke.mock.calls).toEqual([
      ['plugin:event|emit', { event: 'music-ping', payload: { a: 1 } }],
      ['plugin:event|emit', { event: 'music-ping' }],
    ]);
  });

  it('rejects with the shell text', async () => {
    installBridge(() => Promise.reject('invalid args `event` for command `plugin:event|emit`: bad'));
    await expect(emit('bad name')).rejects.toBe('invalid args `event` for command `plugin:event|emit`: bad');
  });
});
