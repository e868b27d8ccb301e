// The embedded video players of the desktop feed.
//
// `DesktopPlayer` calls `useDesktopEmbeds({ slides, activeIndex, advance,
// setFadeInNext, scrollerRef })` (the last two from the playback engine and
// the feed) and:
// - calls `stopEmbeds` in `selectChannel`, `playTracks` and when a
//   short-video feed takes the main area, and `loadFacebookUnmuted` in
//   `playTracks` when the first slide is a Facebook video;
// - renders `YouTubeOverlay`, `FacebookOverlay` (each with the hook's value,
//   the active slide and index, the scroller ref, like and save of the
//   active track) and `LocalVideoSurface` (with the engine's `videoRef`,
//   `localVideoMode`, times and `onSeek`).
// `TrackCard` puts `TikTokLayer` in the media area of a TikTok slide; the
// feed provides `FeedShownContext` (false while another view covers it) and
// passes `hidden` to the hook likewise.
export { useDesktopEmbeds, type DesktopEmbeds, type DesktopEmbedsOptions } from './useDesktopEmbeds';
export { YouTubeOverlay } from './YouTubeOverlay';
export type { OverlayProps } from './VideoLayerControls';
export { FacebookOverlay } from './FacebookOverlay';
export { LocalVideoSurface, type LocalVideoSurfaceProps } from './LocalVideoSurface';
export { FeedShownContext, TikTokLayer, useTikTokTimer, type TikTokLayerProps } from './TikTokLayer';
export type { EmbedsState } from './controller';
