// jsdom lays nothing out: a feed's scroller in unit tests gets a height, and
// keeps the scroll position it is given, from these stand-ins.
import type { Track } from '@/player/track';

/** Every element `height` px tall, keeping its scrollTop; returns the undo. */
export function stubScroller(height: number): () => void {
  const originalScrollTop = Object.getOwnPropertyDescriptor(Element.prototype, 'scrollTop');
  const originalScrollTo = Element.prototype.scrollTo;
  const positions = new WeakMap<Element, number>();
  Object.defineProperty(HTMLElement.prototype, 'clientHeight', { configurable: true, get: () => height });
  Object.defineProperty(Element.prototype, 'scrollTop', {
    configurable: true,
    get() {
      return positions.get(this) ?? 0;
    },
    set(value: number) {
      positions.set(this, value);
    },
  });
  Element.prototype.scrollTo = function scrollTo(this: Element, options?: ScrollToOptions | number) {
    if (typeof options === 'object') this.scrollTop = options.top ?? this.scrollTop;
  } as Element['scrollTo'];
  return () => {
    delete (HTMLElement.prototype as { clientHeight?: number }).clientHeight;
    if (originalScrollTop) Object.defineProperty(Element.prototype, 'scrollTop', originalScrollTop);
    Element.prototype.scrollTo = originalScrollTo;
  };
}

/** A track list of `count` loopback tracks, "t0" on. */
export function listTracks(count: number): Track[] {
  return Array.from({ length: count }, (_, i) => ({
    id: `t${i}`,
    title: `List ${i}`,
    artist: 'Loopback',
    audioUrl: `http://127.0.0.1:1/${i}.wav`,
    durationSec: 180,
    source: 'jamendo',
  }));
}
