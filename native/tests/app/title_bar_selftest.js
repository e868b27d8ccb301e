// Runs inside window "main" of the real executable as the body of an async
// function after wait.js (title_bar_window_test.cpp drives it): prints where the title bar's
// drag region, one of its buttons and two pads of its own are, records every
// mouse-down the page sees while the test presses real X buttons there, and
// ends when the "done" pad is pressed (the run's own time-out bounds that).
//
// Each press and release is printed once the page has handled it, and once
// the shell has answered a bridge call made after it: a request the title bar
// made for that press has reached the shell by then.
const bar = await waitFor(() => document.querySelector('header[data-pavix-drag-region]'), 10000, 100);
const button = await waitFor(() => document.querySelector('header button[title="Toggle language"]'), 10000, 100);
if (!bar || !button) throw new Error('no title bar or no language button');

// Pads of the test's own, outside the title bar: one to hold the primary
// button on, one that ends the run.
const pad = (name, right) => {
  const element = document.createElement('div');
  element.dataset.selftestPad = name;
  element.style.cssText = `position:fixed;bottom:8px;right:${right}px;width:40px;height:40px;z-index:2147483647;background:#f0f`;
  document.body.appendChild(element);
  return element;
};
const holdPad = pad('hold', 60);
const donePad = pad('done', 8);

// The secondary button would open the web view's own context menu, which
// grabs the pointer; the test has no use for it.
window.addEventListener('contextmenu', (event) => event.preventDefault(), true);

const describe = (target) => {
  if (!(target instanceof Element)) return 'other';
  if (target.closest('[data-selftest-pad]')) return `pad:${target.closest('[data-selftest-pad]').dataset.selftestPad}`;
  if (target.closest('button')) return 'button';
  if (target.closest('[data-pavix-drag-region]')) return 'region';
  return 'other';
};
const presses = [];
let finish;
const done = new Promise((resolve) => {
  finish = resolve;
});
// After the page's own handlers of the event, and after a round trip to the shell.
const settled = async (line) => {
  await wait(0);
  await window.__PAVIX_IPC__.invoke('plugin:app|version');
  console.log(line);
};
window.addEventListener(
  'mousedown',
  (event) => {
    const where = describe(event.target);
    presses.push({ button: event.button, where });
    if (where === 'pad:done') finish();
    void settled(`TITLEBAR-DOWN ${event.button} ${where}`);
  },
  true,
);
window.addEventListener('mouseup', (event) => void settled(`TITLEBAR-UP ${event.button}`), true);

const centre = (element, dx = 0) => {
  const rect = element.getBoundingClientRect();
  return [Math.round(rect.left + (dx || rect.width / 2)), Math.round(rect.top + rect.height / 2)];
};
// The left padding of the bar is the bar itself.
const points = {
  region: centre(bar, 30),
  button: centre(button),
  hold: centre(holdPad),
  done: centre(donePad),
};
console.log(`TITLEBAR-POINTS ${JSON.stringify(points)}`);

await done;
return { points, presses };
