// Where the panel, its backdrop and the hover card sit.

/** Narrow screens: the panel is a drawer of fixed width. */
export const NARROW_QUERY = '(max-width: 1023px)';
export const NARROW_WIDTH = 300;
export const INITIAL_WIDTH = 320;
export const MIN_WIDTH = 260;
export const MAX_WIDTH = 540;
/** Left edge on wide screens when the player gives none. */
export const DEFAULT_LEFT = 52;
export const HOVER_CARD_GAP = 10;
/** Half the hover card's height, so its middle meets the row's. */
export const HOVER_CARD_LIFT = 36;

/** A width the resize handle may set. */
export function clampPanelWidth(width: number): number {
  return Math.min(MAX_WIDTH, Math.max(MIN_WIDTH, width));
}

/** The wide-screen left edge: the given offset (0 included), else 52. */
export function wideLeft(leftOffset: number | undefined): number {
  return typeof leftOffset === 'number' && Number.isFinite(leftOffset) ? leftOffset : DEFAULT_LEFT;
}

export interface PanelGeometryInput {
  narrow: boolean;
  width: number;
  leftOffset?: number;
  topOffset?: number;
  isOpen: boolean;
  desktopCollapsed: boolean;
}

export interface PanelGeometry {
  left: number;
  top: number;
  width: number;
  /** Whether the panel is slid in. */
  shown: boolean;
}

export function panelGeometry(input: PanelGeometryInput): PanelGeometry {
  const top = typeof input.topOffset === 'number' && Number.isFinite(input.topOffset) ? input.topOffset : 0;
  return {
    left: input.narrow ? 0 : wideLeft(input.leftOffset),
    top,
    width: input.narrow ? NARROW_WIDTH : input.width,
    shown: input.isOpen || (!input.narrow && !input.desktopCollapsed),
  };
}

/** Top-left corner of the hover card for a row centred at `y`. */
export function hoverCardPosition(leftOffset: number | undefined, width: number, y: number): { left: number; top: number } {
  return { left: wideLeft(leftOffset) + width + HOVER_CARD_GAP, top: y - HOVER_CARD_LIFT };
}
