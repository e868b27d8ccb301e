// YouTube search in the library: rows for a query from the AI service's
// local index; "Play now" plays the first in the feed's YouTube embed (the
// embed stand-in reports it playing).
let embedPlaying = null;
window.addEventListener('message', (event) => {
  if (typeof event.data === 'string' && /"playerState":1\b|"event":"onStateChange","info":1\b/.test(event.data)) embedPlaying = event.origin;
});
const user = await waitFor(() => text(document, '[data-account-name]'), 30000);
await click('[data-tab="search"]');
const input = await waitFor(() => document.querySelector('[data-search-query]'), 10000);
type(input, 'tone');
await click('[data-search-run]');
const rows = await waitFor(() => {
  const found = [...document.querySelectorAll('[data-search-row]')];
  return found.length > 0 ? found : null;
}, 20000);
if (!rows) return { user, error: 'no rows' };
const titles = rows.map((row) => text(row, '[data-search-title]'));
// A row opens its buttons when chosen.
rows[0].click();
const play = await waitFor(() => document.querySelector(`[data-search-row="${CSS.escape(rows[0].getAttribute('data-search-row'))}"] [data-search-play]`), 10000);
if (!play) return { user, titles, error: 'no Play now button' };
play.click();
const frame = await waitFor(() => [...document.querySelectorAll('iframe')].find((f) => f.src.includes('/embed/pavixlocal')), 20000);
const playing = await waitFor(() => embedPlaying, 20000);
const cardTitle = text(activeCard(), '[data-track-title]');
return { user, titles, embed: frame ? new URL(frame.src).pathname : null, playing, cardTitle };
