// The media area of a TikTok slide's card: the TikTok embed while the card
// is active, fading out before the card's timer hands over.
'use client';

import { createContext, useContext, useEffect, useRef, useState } from 'react';
import { startTikTokTimer, TIKTOK_ALLOW, tiktokEmbedUrl } from './tiktok';

export interface TikTokLayerProps {
  tiktokId: string;
  durationSec: number | undefined;
  isActive: boolean;
  /** Sets `fadeInNext` and advances the feed (the card's `onYouTubeEnded`). */
  onEnded: (() => void) | undefined;
}

/**
 * False while another view covers the feed: the active card's TikTok embed
 * and timer stay off until the feed shows again, then start anew.
 */
export const FeedShownContext = createContext(true);

/** Runs the card's TikTok timer while the card is active and shown; true while the layer fades out. */
export function useTikTokTimer({ tiktokId, durationSec, isActive: active, onEnded }: TikTokLayerProps): boolean {
  const shown = useContext(FeedShownContext);
  const isActive = active && shown;
  const [fading, setFading] = useState(false);
  const onEndedRef = useRef(onEnded);
  onEndedRef.current = onEnded;
  useEffect(() => {
    setFading(false);
    if (!isActive || !tiktokId) return;
    return startTikTokTimer({
      durationSec,
      setFading: () => setFading(true),
      onEnded: () => onEndedRef.current?.(),
    });
  }, [isActive, tiktokId, durationSec]);
  return fading;
}

/** Fills its parent (the card's media area); clicks on it stay inside. */
export function TikTokLayer(props: TikTokLayerProps) {
  const fading = useTikTokTimer(props);
  const shown = useContext(FeedShownContext);
  const playing = props.isActive && shown;
  return (
    <div
      className="absolute inset-0 overflow-hidden"
      style={{ opacity: fading ? 0 : 1, transition: 'opacity 600ms ease', pointerEvents: 'auto' }}
      onClick={(event) => event.stopPropagation()}
      data-tiktok-layer=""
    >
      {playing ? (
        <iframe
          src={tiktokEmbedUrl(props.tiktokId)}
          title="TikTok video"
          allow={TIKTOK_ALLOW}
          allowFullScreen
          style={{ border: 0, width: '100%', height: 'calc(100% + 80px)', marginBottom: -80, display: 'block' }}
        />
      ) : null}
    </div>
  );
}
