// A fixed layer holding one embed over the feed or the active card: opaque
// and clickable only while its slide is active, fading in 600 ms; clicks stay
// inside; while expanded a wheel turn scrolls the feed.
'use client';

import type { CSSProperties, ReactNode, RefObject } from 'react';
import type { LayerPlacement } from './placement';
import { scrollFeedBy } from './scroll';

export interface VideoLayerProps {
  /** None keeps the layer (and its iframe) alive but out of sight. */
  placement: LayerPlacement | null;
  visible: boolean;
  expanded: boolean;
  scrollerRef: RefObject<HTMLElement | null>;
  background?: string;
  children: ReactNode;
  testId: string;
}

/** An iframe filling its layer. */
export const FILL_LAYER: CSSProperties = { border: 0, width: '100%', height: '100%', display: 'block' };

const HIDDEN: CSSProperties = { left: 0, top: 0, width: 0, height: 0, visibility: 'hidden', zIndex: 0 };

export function VideoLayer({ placement, visible, expanded, scrollerRef, background, children, testId }: VideoLayerProps) {
  const shown = visible && placement !== null;
  const style: CSSProperties = {
    position: 'fixed',
    ...(placement
      ? { left: placement.left, top: placement.top, width: placement.width, height: placement.height, zIndex: placement.zIndex }
      : HIDDEN),
    overflow: 'hidden',
    background,
    opacity: shown ? 1 : 0,
    pointerEvents: shown ? 'auto' : 'none',
    transition: 'opacity 600ms ease',
  };
  return (
    <div
      style={style}
      data-video-layer={testId}
      data-visible={shown ? 'true' : 'false'}
      onClick={(event) => event.stopPropagation()}
      onWheel={(event) => {
        if (expanded) scrollFeedBy(scrollerRef, event.deltaY);
      }}
    >
      {children}
    </div>
  );
}
