// First run of a feed window test: stores the play context CONTEXT (put in
// front of this script) the way the player does, and reads it back. The feed
// mounts after the document's first load and reads the stored context once;
// storing after that keeps this run from playing the list itself.
const until = performance.now() + 8000;
while (!document.querySelector('[data-feed]') && performance.now() < until) {
  await new Promise((resolve) => setTimeout(resolve, 50));
}
const mounted = document.querySelector('[data-feed]') !== null;
// One more turn for the feed's effects after it appeared.
await new Promise((resolve) => setTimeout(resolve, 200));
localStorage.setItem('music_last_ctx', JSON.stringify(CONTEXT));
return { mounted, stored: localStorage.getItem('music_last_ctx') };
