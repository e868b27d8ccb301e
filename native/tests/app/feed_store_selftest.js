// First run of a feed window test: stores the play context CONTEXT (put in
// front of this script) the way the player does, and reads it back. The feed
// reads the stored context once, when it mounts, and then fills itself from
// what it read (here the default channel); only once its first slides are in
// the page is the context stored, so this run never plays the list itself.
const until = performance.now() + 15000;
while (!document.querySelector('[data-feed] [data-slide-index]') && performance.now() < until) {
  await new Promise((resolve) => setTimeout(resolve, 50));
}
const filled = document.querySelector('[data-feed] [data-slide-index]') !== null;
localStorage.setItem('music_last_ctx', JSON.stringify(CONTEXT));
return { filled, stored: localStorage.getItem('music_last_ctx') };
