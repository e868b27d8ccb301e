// Browser tests set `window.__PAVIX_TEST_FEED__` to a function before the
// page loads; the desktop player then hands it the handlers that the library
// sidebar will call (which does not exist on this screen yet) and a reader of
// its state. Nothing in the application sets it.

declare global {
  interface Window {
    __PAVIX_TEST_FEED__?: unknown;
  }
}

export function exposeToTests(api: unknown): void {
  const hook = window.__PAVIX_TEST_FEED__;
  if (typeof hook === 'function') hook(api);
}
