// How errors of the sign-in and service calls are written to the console.
// Firebase errors can carry the request that failed (tokens included) in
// their custom data, so only the code and the message are ever logged.

/** "code: message", the message alone, or the text of a non-error value. */
export function describeError(error: unknown): string {
  if (typeof error === 'string') return error;
  if (typeof error === 'object' && error !== null) {
    const { code, message } = error as { code?: unknown; message?: unknown };
    const text = typeof message === 'string' ? message : '';
    if (typeof code === 'string' && code !== '') return text !== '' ? `${code}: ${text}` : code;
    if (text !== '') return text;
  }
  return String(error);
}
