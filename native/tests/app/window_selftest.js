// Runs inside window "main" of the real executable as the body of an async
// function; its result is printed by the executable and checked by
// window_selftest.sh.
const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// An inline script whose hash is not in the page's policy must not run.
window.__inlineProbeRan = false;
const violations = [];
document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
const probe = document.createElement('script');
probe.textContent = 'window.__inlineProbeRan = true;';
document.head.appendChild(probe);

// The init script runs in top-level documents only, never in frames. Only the
// frame's own document, which has its title, shows what the frame got.
const frame = document.createElement('iframe');
frame.src = '/privacy';
document.body.appendChild(frame);
let frameTitle = null;
for (const until = performance.now() + 10000; !frameTitle && performance.now() < until; ) {
  frameTitle = frame.contentDocument?.title || null;
  if (!frameTitle) await wait(20);
}
const frameSees = {
  title: frameTitle,
  desktop: frame.contentWindow ? String(frame.contentWindow.__PAVIX_DESKTOP__) : 'no window',
  errors: frame.contentWindow ? String(frame.contentWindow.__ZELMOR_ERRORS__) : 'no window',
};
frame.remove();

// The same policy header the page came with.
const response = await fetch('/', { cache: 'no-store' });
// The refusal of the inline probe is reported as an event of its own.
for (const until = performance.now() + 5000; violations.length === 0 && performance.now() < until; ) await wait(20);

return {
  desktop: window.__PAVIX_DESKTOP__,
  errors: window.__ZELMOR_ERRORS__,
  firstScriptSaw: {
    desktop: document.documentElement.dataset.pavixDesktop ?? null,
    errors: document.documentElement.dataset.zelmorErrors ?? null,
  },
  userAgent: navigator.userAgent,
  inlineProbeRan: window.__inlineProbeRan,
  violations,
  csp: response.headers.get('content-security-policy'),
  frameSees,
  location: location.href,
};
