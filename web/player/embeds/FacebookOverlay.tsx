// The layer of the Facebook video plugin, with the shared controls.
'use client';

import { useEffect, useState } from 'react';
import { FACEBOOK_ALLOW } from './facebook';
import { facebookPlacement } from './placement';
import { FILL_LAYER, VideoLayer } from './VideoLayer';
import { OverlayControls, type OverlayProps } from './VideoLayerControls';

function useWindowSize(): { width: number; height: number } {
  const [size, setSize] = useState({ width: 0, height: 0 });
  useEffect(() => {
    const read = () => setSize({ width: window.innerWidth, height: window.innerHeight });
    read();
    window.addEventListener('resize', read);
    return () => window.removeEventListener('resize', read);
  }, []);
  return size;
}

export function FacebookOverlay(props: OverlayProps) {
  const { embeds, activeSlide, scrollerRef } = props;
  const { state, scrollerRect, cardRect } = embeds;
  const windowSize = useWindowSize();
  const url = state.facebookUrl;
  if (!url) return null;
  const expanded = state.expandedVideo;
  const isFacebook = Boolean(activeSlide?.facebookId);
  return (
    <VideoLayer
      placement={facebookPlacement(expanded, scrollerRect, cardRect, windowSize)}
      visible={isFacebook && !state.facebookFading}
      expanded={expanded}
      scrollerRef={scrollerRef}
      background="#000"
      testId="facebook"
    >
      <iframe
        src={url}
        title="Facebook video"
        allow={FACEBOOK_ALLOW}
        allowFullScreen
        scrolling="no"
        style={FILL_LAYER}
      />
      <OverlayControls {...props} shown={isFacebook} />
    </VideoLayer>
  );
}
