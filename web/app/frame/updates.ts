// The update check and install of the title bar's update button, and the
// button's state as a hook.
import { useCallback, useEffect, useRef, useState } from 'react';

/** What the update button shows. */
export type UpdateState =
  | { status: 'checking' }
  | { status: 'upToDate' }
  | { status: 'available'; version: string }
  /** The check failed; `reason` is the shell's error text. A click checks again. */
  | { status: 'checkFailed'; reason: string }
  /** The install of `version` failed; a click tries it again. */
  | { status: 'installFailed'; version: string; reason: string };

/** The newer version offered by a `check_for_updates` answer, or null. */
export function availableVersion(answer: unknown): string | null {
  if (typeof answer !== 'object' || answer === null) return null;
  const { available, version } = answer as { available?: unknown; version?: unknown };
  if (available !== true || typeof version !== 'string' || version === '') return null;
  return version;
}

/** A rejection value as text: the shell rejects with plain strings. */
function reasonOf(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

/**
 * Asks the desktop shell for a newer release. Up to date in a plain browser
 * (nothing is asked); a failed call is a failed check, with its reason.
 */
export async function checkForUpdate(): Promise<UpdateState> {
  let ipc: typeof import('@/shell/ipc');
  try {
    ipc = await import('@/shell/ipc');
  } catch (error) {
    return { status: 'checkFailed', reason: reasonOf(error) };
  }
  if (!ipc.isDesktopShell()) return { status: 'upToDate' };
  try {
    const version = availableVersion(await ipc.invoke('check_for_updates'));
    return version === null ? { status: 'upToDate' } : { status: 'available', version };
  } catch (error) {
    return { status: 'checkFailed', reason: reasonOf(error) };
  }
}

/** Downloads and installs the release; the application restarts on success. */
export async function installUpdate(): Promise<void> {
  const ipc = await import('@/shell/ipc');
  await ipc.invoke('download_and_install_update');
}

/**
 * The update button's state: one check when the title bar mounts, again on
 * demand after a failed check; the install, again on demand after a failure.
 */
export function useUpdates() {
  const [state, setState] = useState<UpdateState>({ status: 'checking' });
  const [installing, setInstalling] = useState(false);
  const installingRef = useRef(false);
  const live = useRef(true);

  const check = useCallback(() => {
    setState({ status: 'checking' });
    void checkForUpdate().then((next) => {
      if (live.current) setState(next);
    });
  }, []);

  useEffect(() => {
    live.current = true;
    check();
    return () => {
      live.current = false;
    };
  }, [check]);

  const install = useCallback(async (version: string) => {
    if (installingRef.current) return;
    installingRef.current = true;
    setInstalling(true);
    try {
      // On success the application restarts and this call is never answered,
      // so the flag stays set.
      await installUpdate();
    } catch (error) {
      console.error('Update install failed:', error);
      installingRef.current = false;
      if (!live.current) return;
      setInstalling(false);
      setState({ status: 'installFailed', version, reason: reasonOf(error) });
    }
  }, []);

  /** What a click on the button does in the current state, if anything. */
  const activate = useCallback(() => {
    if (installingRef.current) return;
    if (state.status === 'checkFailed') check();
    else if (state.status === 'available' || state.status === 'installFailed') void install(state.version);
  }, [state, check, install]);

  return { state, installing, activate };
}
