// Window operations of the desktop shell for window "main".
import { invoke } from './ipc';

/** Starts moving the window with the pointer (from a mouse-down in a drag region). */
export function startDragging(): Promise<void> {
  return invoke<void>('plugin:window|start_dragging', { label: 'main' });
}

/** Maximizes the window, or restores it when it is maximized. */
export function toggleMaximize(): Promise<void> {
  return invoke<void>('plugin:window|internal_toggle_maximize', { label: 'main' });
}
