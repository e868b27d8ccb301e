// Rules of the user's own files shared by the local library and the upload
// into cloud playlists: file names, extensions, titles and track ids.

/** The text after the last "/" or "\" of a native path. */
export function fileNameOf(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

/** The lower-cased text after a file name's last "."; the whole name when it has none. */
export function extensionOf(name: string): string {
  return name.slice(name.lastIndexOf('.') + 1).toLowerCase();
}

/** The name without its last extension: a final "." followed by at least one character that is not ".". */
export function withoutExtension(name: string): string {
  return name.replace(/\.[^.]+$/, '');
}

/** A track title from a file name: no extension, "-" and "_" as spaces; kept as it is otherwise. */
export function uploadTitle(name: string): string {
  return withoutExtension(name).replace(/[-_]/g, ' ');
}

/** The local library's title of a file: as the upload's, trimmed. */
export function libraryTitle(name: string): string {
  return uploadTitle(name).trim();
}

/**
 * A track id for a local file: "local_", the time in base 36, "_" and up to
 * five base-36 characters of a random number (the text after "0.").
 */
export function localTrackId(now: number = Date.now(), random: number = Math.random()): string {
  return `local_${now.toString(36)}_${random.toString(36).substring(2, 7)}`;
}
