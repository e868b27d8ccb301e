// Runs inside window "main" of the real executable as the body of an async
// function (signin_window_test.cpp checks the result): the sign-in button's
// command opens the system's browser (a stand-in of the test), which follows
// the stand-in Google's redirect to the program's loopback callback. The
// page hears the outcome as an event; the program then moves the window to
// the landing page, where the run follows it ("awaitLanding").
const ipc = window.__PAVIX_IPC__;
const settle = (promise) =>
  promise.then(
    (value) => ({ ok: true, value }),
    (error) => ({ ok: false, error }),
  );

// Both outcomes are listened for before the browser opens; the first decides.
let decide;
const outcome = new Promise((resolve) => {
  decide = resolve;
});
for (const name of ['google-auth-result', 'google-auth-error']) {
  await ipc.invoke('plugin:event|listen', {
    event: name,
    target: { kind: 'Any' },
    handler: ipc.transformCallback((event) => decide({ name, payload: event.payload })),
  });
}

const opened = await settle(ipc.invoke('open_google_auth'));
if (!opened.ok) return { opened };
// The run's own time-out bounds this wait.
const heard = await outcome;
// In the landing document, once it has taken the outcome in: the error shown,
// or the tokens gone from the address (bounded).
const settledOnLanding =
  heard.name === 'google-auth-error'
    ? `shown().includes(${JSON.stringify(String(heard.payload))})`
    : "window.location.hash === ''";
const landingScript = `
const shown = () => document.body?.innerText ?? '';
for (let waited = 0; waited < 15000 && !(${settledOnLanding}); waited += 50) {
  await new Promise((resolve) => setTimeout(resolve, 50));
}
return { href: window.location.href, text: shown().trim().slice(0, 400) };`;
return {
  opened,
  event: heard.name,
  // Member order as the event's JSON text had it.
  keys: heard.payload !== null && typeof heard.payload === 'object' ? Object.keys(heard.payload) : null,
  payload: heard.payload,
  awaitLanding: `${window.location.origin}/desktop-auth#`,
  landingScript,
};
