// The cancelled mark of one asynchronous run (a start, a warm-up): every
// await checks it, and work that can be stopped early registers a hook.
export class CancelMark {
  private ended = false;
  private readonly hooks: Array<() => void> = [];

  get cancelled(): boolean {
    return this.ended;
  }

  cancel(): void {
    if (this.ended) return;
    this.ended = true;
    for (const hook of this.hooks.splice(0)) {
      try {
        hook();
      } catch {
        // A failing hook must not keep the others from running.
      }
    }
  }

  /** Runs `hook` when the mark is cancelled (at once if it already is). */
  onCancel(hook: () => void): void {
    if (this.ended) hook();
    else this.hooks.push(hook);
  }
}

/** Resolves after `ms`; early (at once) when the mark is cancelled meanwhile. */
export function sleep(ms: number, mark?: CancelMark): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    mark?.onCancel(() => {
      clearTimeout(timer);
      resolve();
    });
  });
}

/**
 * Work that other work waits for, such as the active track's download: each
 * hold is released once, and `released()` resolves when none is held.
 */
export class Holds {
  private held = 0;
  private waiting: Array<() => void> = [];

  /** Takes a hold; the answer releases it (once; later calls do nothing). */
  take(): () => void {
    this.held += 1;
    let released = false;
    return () => {
      if (released) return;
      released = true;
      this.held -= 1;
      if (this.held > 0) return;
      const waiting = this.waiting;
      this.waiting = [];
      for (const resolve of waiting) resolve();
    };
  }

  /** Resolves once no hold is taken (at once when none is). */
  released(): Promise<void> {
    if (this.held === 0) return Promise.resolve();
    return new Promise((resolve) => this.waiting.push(resolve));
  }
}
