// The web UI's side of the native shell's IPC bridge. The shell's init script
// sets `__PAVIX_DESKTOP__` and injects `__PAVIX_IPC__` into the top frame of
// window "main"; in a plain browser neither exists.

interface PavixIpcBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Keeps `fn` for the shell to call back; answers its id. */
  transformCallback?(fn: (data: unknown) => void, once?: boolean): number;
  unregisterCallback?(id: number): void;
}

declare global {
  interface Window {
    __PAVIX_DESKTOP__?: boolean;
    __PAVIX_IPC__?: PavixIpcBridge;
  }
}

/** True inside the desktop shell's window. */
export function isDesktopShell(): boolean {
  return typeof window !== 'undefined' && window.__PAVIX_DESKTOP__ === true;
}

/**
 * Calls a native command. A failed command rejects with the shell's plain
 * error text; without the bridge the call rejects at once.
 */
export function invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  const bridge = typeof window !== 'undefined' ? window.__PAVIX_IPC__ : undefined;
  if (!bridge || typeof bridge.invoke !== 'function') {
    return Promise.reject('IPC bridge not available');
  }
  return bridge.invoke(cmd, args) as Promise<T>;
}
