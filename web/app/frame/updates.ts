// The update check and install of the title bar's update button.

/** The newer version offered by a `check_for_updates` answer, or null. */
export function availableVersion(answer: unknown): string | null {
  if (typeof answer !== 'object' || answer === null) return null;
  const { available, version } = answer as { available?: unknown; version?: unknown };
  if (available !== true || typeof version !== 'string' || version === '') return null;
  return version;
}

/**
 * Asks the desktop shell for a newer release. Null in a plain browser (nothing
 * is asked) and on any failure.
 */
export async function checkForUpdate(): Promise<string | null> {
  try {
    const ipc = await import('@/shell/ipc');
    if (!ipc.isDesktopShell()) return null;
    return availableVersion(await ipc.invoke('check_for_updates'));
  } catch {
    return null;
  }
}

/** Downloads and installs the release; the application restarts on success. */
export async function installUpdate(): Promise<void> {
  const ipc = await import('@/shell/ipc');
  await ipc.invoke('download_and_install_update');
}
