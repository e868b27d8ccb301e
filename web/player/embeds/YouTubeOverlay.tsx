// The layer of the feed's one YouTube iframe, with its controls and the
// play layer shown until playback is known to have started.
'use client';

import { useCallback, useMemo } from 'react';
import { Play } from 'lucide-react';
import { currentEmbedOrigin } from './hosts';
import { youtubePlacement } from './placement';
import { FILL_LAYER, VideoLayer } from './VideoLayer';
import { OverlayControls, type OverlayProps } from './VideoLayerControls';
import { YOUTUBE_ALLOW, youtubeEmbedUrl } from './youtube';

export function YouTubeOverlay(props: OverlayProps) {
  const { embeds, activeSlide, scrollerRef } = props;
  const { state, controller, scrollerRect, cardRect } = embeds;
  const frameVideoId = state.youtubeFrameVideoId;
  const expanded = state.expandedVideo;
  const frameRef = useCallback((frame: HTMLIFrameElement | null) => controller.setYouTubeFrame(frame), [controller]);
  // Built once per iframe; later videos go in by the load command.
  const src = useMemo(() => (frameVideoId ? youtubeEmbedUrl(frameVideoId, currentEmbedOrigin()) : ''), [frameVideoId]);
  if (!frameVideoId) return null;

  const isYouTube = Boolean(activeSlide?.youtubeId);
  return (
    <VideoLayer
      placement={youtubePlacement(expanded, scrollerRect, cardRect)}
      visible={isYouTube && !state.youtubeFading}
      expanded={expanded}
      scrollerRef={scrollerRef}
      testId="youtube"
    >
      <iframe
        key={frameVideoId}
        ref={frameRef}
        src={src}
        title="YouTube video"
        allow={YOUTUBE_ALLOW}
        allowFullScreen
        referrerPolicy="strict-origin-when-cross-origin"
        onLoad={() => controller.youtubeFrameLoaded()}
        style={FILL_LAYER}
      />
      <OverlayControls {...props} shown={isYouTube} />
      {isYouTube && !state.youtubeStarted ? (
        <button
          type="button"
          aria-label="Play video"
          onClick={() => controller.playClicked()}
          className="absolute inset-0 flex items-center justify-center"
          style={{ background: 'rgba(0,0,0,0.25)', zIndex: 20 }}
          data-youtube-play-layer=""
        >
          <span className="flex items-center justify-center rounded-full bg-black/70 text-white" style={{ width: 64, height: 64 }}>
            <Play style={{ width: 28, height: 28 }} fill="currentColor" />
          </span>
        </button>
      ) : null}
    </VideoLayer>
  );
}
