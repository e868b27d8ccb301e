// The waits of the window tests' scripts, put in front of them (they run in
// window "main" as the body of an async function). Every wait is bounded.
const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Polls the condition every `step` ms; its first truthy value, or undefined after `ms`. */
async function waitFor(condition, ms, step = 50) {
  const until = performance.now() + ms;
  for (;;) {
    const value = condition();
    if (value) return value;
    if (performance.now() >= until) return undefined;
    await wait(step);
  }
}
