// Window dragging from the frame's drag regions. The shell's window API is
// loaded when it is used; outside the desktop shell the call fails and the
// failure is ignored.
import type { CSSProperties, MouseEvent } from 'react';

/** Marks an element as a window-drag region. */
export const DRAG_REGION_ATTRIBUTE = 'data-pavix-drag-region';

export const dragRegionStyle = { WebkitAppRegion: 'drag' } as CSSProperties;
export const noDragStyle = { WebkitAppRegion: 'no-drag' } as CSSProperties;

const INTERACTIVE = 'button, a, input, select';

/** A mouse-down starts a drag only with the primary button and outside controls. */
export function startsWindowDrag(button: number, target: EventTarget | null): boolean {
  if (button !== 0) return false;
  return !(target instanceof Element && target.closest(INTERACTIVE) !== null);
}

/**
 * Mouse-down handler of a drag region: the second press of a double click
 * maximizes or restores the window, any other press starts moving it.
 */
export function onDragRegionMouseDown(event: MouseEvent): void {
  if (!startsWindowDrag(event.button, event.target)) return;
  // One request per press, even when drag regions are nested.
  event.stopPropagation();
  const doubleClick = event.detail === 2;
  import('@/shell/window')
    .then((win) => (doubleClick ? win.toggleMaximize() : win.startDragging()))
    .catch(() => {});
}

/** Keeps a control's mouse-down from reaching the drag region around it. */
export function stopMouseDown(event: MouseEvent): void {
  event.stopPropagation();
}

/** What makes an element a drag region: the mark, the web view's drag style and the mouse-down handler. */
export const dragRegionProps = { [DRAG_REGION_ATTRIBUTE]: '', style: dragRegionStyle, onMouseDown: onDragRegionMouseDown };
