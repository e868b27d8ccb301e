// Where the fixed video layers lie: over the whole feed (expanded) or over
// the active card, leaving its chip and its texts and controls visible.

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface LayerPlacement extends Rect {
  zIndex: number;
}

/** Kept clear at the top of the card (the channel chip). */
export const CARD_TOP_INSET = 88;
/** Kept clear at the bottom of the card (texts and controls). */
export const CARD_BOTTOM_INSET = 130;
export const EXPANDED_LAYER_Z = 450;
export const CARD_LAYER_Z = 20;

/** A layer over `rect`: the whole of it when expanded, its media band in card mode. */
export function layerPlacement(expanded: boolean, rect: Rect): LayerPlacement {
  if (expanded) return { ...rect, zIndex: EXPANDED_LAYER_Z };
  return {
    left: rect.left,
    top: rect.top + CARD_TOP_INSET,
    width: rect.width,
    height: Math.max(0, rect.height - CARD_TOP_INSET - CARD_BOTTOM_INSET),
    zIndex: CARD_LAYER_Z,
  };
}

/** The YouTube layer: none while the rectangle of its mode is not measured. */
export function youtubePlacement(expanded: boolean, scrollerRect: Rect | null, cardRect: Rect | null): LayerPlacement | null {
  const rect = expanded ? scrollerRect : cardRect;
  return rect ? layerPlacement(expanded, rect) : null;
}

/** The Facebook layer: a missing rectangle is taken as the whole window. */
export function facebookPlacement(
  expanded: boolean,
  scrollerRect: Rect | null,
  cardRect: Rect | null,
  windowSize: { width: number; height: number },
): LayerPlacement {
  const rect = (expanded ? scrollerRect : cardRect) ?? { left: 0, top: 0, ...windowSize };
  return layerPlacement(expanded, rect);
}

/** An element's bounding rectangle in the window. */
export function measureRect(element: Element | null | undefined): Rect | null {
  if (!element) return null;
  const box = element.getBoundingClientRect();
  return { left: box.left, top: box.top, width: box.width, height: box.height };
}

/** The card (the element marked `data-music-card`) inside a slide's element. */
export function measureCardRect(slideElement: Element | null | undefined): Rect | null {
  return measureRect(slideElement?.querySelector('[data-music-card]'));
}

export function sameRect(a: Rect | null, b: Rect | null): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  return a.left === b.left && a.top === b.top && a.width === b.width && a.height === b.height;
}
