// Playing the audio element inside a user's gesture lets later starts
// without a gesture through the web view's autoplay rules.

/** A 48-byte RIFF WAVE file: PCM, one channel, 44,100 Hz, 16 bits, one sample. */
export const SILENT_WAV =
  'data:audio/wav;base64,UklGRigAAABXQVZFZm10IBIAAAABAAEARKwAAIhYAQACABAAAABkYXRhAgAAAAEA';

/**
 * Gives a never-used element the silent WAV (a cleared source reads back as
 * the page address and is kept), then plays whatever it has.
 */
export function primeAudioElement(audio: HTMLMediaElement | null): void {
  if (!audio) return;
  if (audio.src === '') audio.src = SILENT_WAV;
  try {
    audio.play()?.catch(() => undefined);
  } catch {
    // Outcome ignored: only the gesture matters.
  }
}
