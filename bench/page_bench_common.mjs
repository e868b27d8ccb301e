// What the library tab benchmarks share: a page of
// web/e2e/pages/<name> built with esbuild and served on loopback in headless
// Chromium, the time from an input event to the frame painted after it, and
// how the figures are printed.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const { buildTestPage, launchBrowser, startServer } = await import(path.join(root, 'web', 'e2e', 'harness.mjs'));

export const median = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

export const fmt = (ms) => `${ms.toFixed(1)} ms`;

/** Builds web/e2e/pages/<name> as a release with the app's styles, serves it and opens a browser: { server, context }. */
export async function openBenchPage(name) {
  const server = await startServer({ root: await buildTestPage(name, { appStyles: true, production: true }) });
  const { context } = await launchBrowser({ viewport: { width: 1280, height: 800 } });
  return { server, context };
}

/**
 * Time from an input event (a click on `selector`, or a key typed into it) to
 * the first painted frame in which `ready` holds, measured in the page.
 */
export function timeToPaint(page, selector, action, ready = () => true) {
  return page.evaluate(
    ([sel, act, readySource]) =>
      new Promise((resolve) => {
        const isReady = new Function(`return (${readySource})`)();
        const target = document.querySelector(sel);
        const start = performance.now();
        if (act.type === 'click') target.click();
        else {
          const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
          setter.call(target, target.value + act.key);
          target.dispatchEvent(new Event('input', { bubbles: true }));
        }
        const frame = () =>
          requestAnimationFrame(() => {
            if (isReady()) setTimeout(() => resolve(performance.now() - start), 0);
            else frame();
          });
        frame();
      }),
    [selector, action, ready.toString()],
  );
}
