// Events between the desktop shell and the page. A listener belongs to the
// current document: the shell drops it when the window loads a new page.
import { invoke } from './ipc';

/** What a listener receives. */
export interface ShellEvent<T> {
  event: string;
  /** The listener's id. */
  id: number;
  payload: T;
}

export type EventCallback<T> = (event: ShellEvent<T>) => void;
export type UnlistenFn = () => void;

/**
 * Listens for `event` from the shell or the page. Resolves with the function
 * that stops listening; rejects with the shell's plain error text.
 */
export async function listen<T = unknown>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  const bridge = typeof window !== 'undefined' ? window.__PAVIX_IPC__ : undefined;
  if (!bridge || typeof bridge.transformCallback !== 'function' || typeof bridge.unregisterCallback !== 'function') {
    throw 'IPC bridge not available';
  }
  const unregister = bridge.unregisterCallback.bind(bridge);
  const callbackId = bridge.transformCallback((data) => handler(data as ShellEvent<T>));
  let eventId: number;
  try {
    eventId = await invoke<number>('plugin:event|listen', { event, target: { kind: 'Any' }, handler: callbackId });
  } catch (error) {
    unregister(callbackId);
    throw error;
  }
  let listening = true;
  return () => {
    if (!listening) return;
    listening = false;
    unregister(callbackId);
    invoke('plugin:event|unlisten', { event, eventId }).catch(() => {});
  };
}

/** Sends `event` with `payload` to every listener. */
export async function emit(event: string, payload?: unknown): Promise<void> {
  await invoke('plugin:event|emit', payload === undefined ? { event } : { event, payload });
}
