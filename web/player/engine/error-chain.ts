// The chain of error advances: when every track of the feed fails in a row
// (offline, content host down, nothing cached) the feed goes round its
// distinct tracks once and then rests instead of cycling without end.

export class ErrorChain {
  private readonly failed = new Set<string>();

  /** A chain is going round: at least one track failed since anything last played. */
  get active(): boolean {
    return this.failed.size > 0;
  }

  /**
   * The track `id` failed. True when the feed should move on; false when it
   * should rest: this track has failed before in this chain and so has every
   * distinct track of the feed (`feedIds`).
   */
  failedTrack(id: string, feedIds: readonly string[]): boolean {
    const again = this.failed.has(id);
    this.failed.add(id);
    return !(again && feedIds.every((other) => this.failed.has(other)));
  }

  /** Something played, or the feed became another list: a new chain starts from nothing. */
  reset(): void {
    this.failed.clear();
  }
}

/**
 * True when the list with key `next` only grew at the end of the list with
 * key `previous` (keys as `warmUpKey`: slide ids joined with ",").
 */
export function onlyGrew(previous: string, next: string): boolean {
  return previous === '' ? false : next === previous || next.startsWith(`${previous},`);
}

/**
 * The set of failed tracks' ids with `id` marked or not: the same set when
 * nothing changes (so a state holding it does not re-render), else a copy.
 */
export function markId(ids: ReadonlySet<string>, id: string, marked: boolean): ReadonlySet<string> {
  if (ids.has(id) === marked) return ids;
  const next = new Set(ids);
  if (marked) next.add(id);
  else next.delete(id);
  return next;
}
