// The desktop shell's native open dialog.
import { invoke } from './ipc';

export interface DialogFilter {
  name: string;
  /** Without the dot; matched without regard to case. */
  extensions: string[];
}

export interface OpenDialogOptions {
  /** Several files (or folders) at once. */
  multiple?: boolean;
  /** Folders instead of files. */
  directory?: boolean;
  filters?: DialogFilter[];
  title?: string;
  defaultPath?: string;
}

/**
 * Opens the native open dialog. Resolves with the chosen path (a list of
 * paths when `multiple` is set), or null when the dialog is cancelled.
 */
export function open(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
export function open(options?: OpenDialogOptions): Promise<string | string[] | null>;
export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke<string | string[] | null>('plugin:dialog|open', { options });
}
