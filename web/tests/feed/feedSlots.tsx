// A feed's scroller with one slot per slide, laid out as the players lay
// them, for hook tests that render a feed.
import type { Ref } from 'react';

interface SlottedFeed {
  scrollerRef: Ref<HTMLDivElement>;
  slides: readonly { id: string }[];
  slotRef: (index: number) => Ref<HTMLDivElement>;
}

export function FeedSlots({ feed }: { feed: SlottedFeed }) {
  return (
    <div ref={feed.scrollerRef}>
      {feed.slides.map((slide, index) => (
        <div key={slide.id} ref={feed.slotRef(index)} />
      ))}
    </div>
  );
}
