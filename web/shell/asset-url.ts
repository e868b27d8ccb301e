// Asset URLs: how the web UI names a file on the user's disk so that the
// desktop shell's asset protocol serves it to the web view. The shell answers
// only for files inside its asset scope and refuses others with status 403.

/**
 * The asset URL of a native path: "http://" + protocol + ".localhost/"
 * followed by the whole path percent-encoded as one URI component.
 */
export function convertFileSrc(path: string, protocol = 'asset'): string {
  return `http://${protocol}.localhost/${encodeURIComponent(path)}`;
}

/** Extensions of the video files the player shows in its local-video surface. */
export const VIDEO_EXTENSIONS = ['mp4', 'mov', 'webm', 'mkv', 'm4v'] as const;

/** Whether a lower-cased extension is one of the video extensions. */
export function isVideoExtension(extension: string): boolean {
  return (VIDEO_EXTENSIONS as readonly string[]).includes(extension);
}

/**
 * The URL under which the player plays a file of the user's disk. A video
 * takes the "https://asset.localhost/" form, which the player shows in its
 * local-video surface and streams; any other file takes the converter's
 * http form, which the player downloads whole like a remote file. The shell
 * serves both forms alike, and neither begins with "asset://", so the
 * pre-publish upload never selects such a track.
 */
export function localMediaUrl(path: string, isVideo: boolean): string {
  return isVideo ? `https://asset.localhost/${encodeURIComponent(path)}` : convertFileSrc(path);
}
