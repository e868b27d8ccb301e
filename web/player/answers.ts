// Reading the untyped JSON of a service's answer or of a catalog or channel
// file: members of the wrong type read as empty, list entries that are not
// objects are skipped.

type Json = Record<string, unknown>;

/** A member read as text; anything else reads as ''. */
export const readText = (value: unknown): string => (typeof value === 'string' ? value : '');

/** A member read as a finite number; anything else reads as 0. */
export const readNumber = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

/** The entries of `list` that are objects, in order; a value that is not a list has none. */
export function recordsOf(list: unknown): Json[] {
  return Array.isArray(list) ? list.filter((entry): entry is Json => typeof entry === 'object' && entry !== null) : [];
}

/** The object entries of the list `member` of an object body. */
export function memberRecords(body: unknown, member: string): Json[] {
  return typeof body === 'object' && body !== null ? recordsOf((body as Json)[member]) : [];
}
