// Browser tests set `window.__PAVIX_TEST_FEED__` to a function before the
// page loads; the desktop player then hands it a reader of its state and the
// two handlers by which lists and channels reach the feed. Nothing in the
// application sets it, and without it nothing is handed out.

declare global {
  interface Window {
    __PAVIX_TEST_FEED__?: unknown;
  }
}

export function exposeToTests(api: unknown): void {
  const hook = window.__PAVIX_TEST_FEED__;
  if (typeof hook === 'function') hook(api);
}
