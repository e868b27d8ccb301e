// Browser tests set `window.__PAVIX_TEST_RENDER_FAULT__` to a message before
// the page loads to check that a rendering error in the player area reaches
// the crash overlay. Nothing in the application sets it.

declare global {
  interface Window {
    __PAVIX_TEST_RENDER_FAULT__?: unknown;
  }
}

export function throwTestRenderFault(): void {
  const fault = window.__PAVIX_TEST_RENDER_FAULT__;
  if (typeof fault === 'string' && fault !== '') throw new Error(fault);
}
