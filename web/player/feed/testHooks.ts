// Browser tests set `window.__PAVIX_TEST_FEED__` to a function before the
// page loads; a player then hands it readers of what its screen does not
// show (its state, its audio element). It hands out no handler: tests use the
// player's own controls. Nothing in the application sets it, and without it
// nothing is handed out.

declare global {
  interface Window {
    __PAVIX_TEST_FEED__?: unknown;
  }
}

export function exposeToTests(api: unknown): void {
  const hook = window.__PAVIX_TEST_FEED__;
  if (typeof hook === 'function') hook(api);
}
