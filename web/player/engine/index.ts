// The playback engine of the desktop feed.
//
// `DesktopPlayer` calls `usePlaybackEngine` with its feed state and:
// - hands `volume`, `currentTime`, `duration`, `downloadProgress`,
//   `visualizerAudioEl`, `audioSrc`, `onSeek` and `onVolumeChange` to the active card;
// - puts `videoRef` on the local-video surface's video element;
// - calls `primeAudioElement` inside the clicks of `selectChannel` and
//   `playTracks`, `resetPosition` on a channel selection, `setFadeInNext(true)`
//   before an embed's hand-over calls `advance`, and `pauseForOtherView` when
//   a short-video feed takes the main area;
// - renders `<UnmutePill visible={autoplayBlocked} onClick={unmute} … />`.
export { usePlaybackEngine, type PlaybackEngine, type PlaybackEngineOptions } from './usePlaybackEngine';
export { UnmutePill, type UnmutePillProps } from './UnmutePill';
export { AUDIO_CTX_READY_EVENT, currentAudioCtx, getAudioCtx, resumeVisualizerCtx } from './audio-context';
export { fadeVolume } from './fade';
export { SILENT_WAV, primeAudioElement } from './prime';
export { slideKind, type SlideKind } from './slide-kind';
