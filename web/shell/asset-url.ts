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
