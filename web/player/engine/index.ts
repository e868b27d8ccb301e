// The playback engine of the desktop feed.
export { usePlaybackEngine, type PlaybackEngine, type PlaybackEngineOptions } from './usePlaybackEngine';
export { UnmutePill, type UnmutePillProps } from './UnmutePill';
export { AUDIO_CTX_READY_EVENT, currentAudioCtx, getAudioCtx, resumeVisualizerCtx } from './audio-context';
export { fadeVolume } from './fade';
export { SILENT_WAV, primeAudioElement } from './prime';
export { slideKind, type SlideKind } from './slide-kind';
