// Self-test script of bench/update_restart_bench.py: in the first run it
// presses the update button and prints the time; after the restart it prints
// when the restarted page first painted.
const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const label = () => document.querySelector('[data-update-button]')?.textContent.trim() ?? '';
for (let waited = 0; !label() && waited < 15000; waited += 20) await wait(20);
if (label().startsWith('v')) {
  console.log(`BENCH-CLICK ${Date.now()}`);
  document.querySelector('[data-update-button]').click();
  await wait(60000);
  return { phase: 'no restart' };
}
const paint = performance.getEntriesByType('paint').find((entry) => entry.name === 'first-contentful-paint')
  ?? performance.getEntriesByType('paint')[0];
const at = paint ? performance.timeOrigin + paint.startTime : null;
console.log(`BENCH-PAINT ${Math.round(at ?? Date.now())} ${paint ? paint.name : 'none'}`);
return { phase: 'restarted' };
