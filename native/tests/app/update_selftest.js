// Runs inside window "main" of the real executable as the body of an async
// function after wait.js (update_window_test.cpp drives it). When the update button offers
// a version it presses it, reports "Updating..." and every later label as
// "UPDATE-LABEL <text>", then waits: either the program restarts (this run
// never returns) or the install fails and the button shows the failure. When
// the button says the program is up to date (after the restart) it reports
// that.
const label = () => document.querySelector('[data-update-button]')?.textContent.trim() ?? '';
const first = await waitFor(() => label(), 15000);
if (!first) throw new Error('no update button');
if (!first.startsWith('v')) return { phase: 'settled', first, title: document.querySelector('[data-update-button]').title };

console.log(`UPDATE-OFFERED ${first}`);
// The label is read as it changes: a failed install can be over between two
// looks of a poll on a busy machine.
let installing = null;
let shown = label();
const watch = new MutationObserver(() => {
  if (installing === null && label().includes('Updating...')) installing = label();
  if (label() !== shown) {
    shown = label();
    console.log(`UPDATE-LABEL ${shown}`);
  }
});
watch.observe(document.body, { subtree: true, childList: true, characterData: true });
document.querySelector('[data-update-button]').click();
await waitFor(() => installing, 5000);
console.log(`UPDATE-INSTALLING ${installing}`);
const failed = (await waitFor(() => (label() === 'Update failed' ? label() : null), 15000)) ?? null;
watch.disconnect();
return { phase: 'failed', first, installing, failed, title: document.querySelector('[data-update-button]').title };
