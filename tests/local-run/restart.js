// After quitting and starting again: still signed in, the playlist and its
// track are there.
const user = await waitFor(() => text(document, '[data-account-name]'), 30000);
await click('[data-tab="playlists"]');
const row = await waitFor(
  () => [...document.querySelectorAll('[data-playlist-row]')].find((r) => text(r, '[data-playlist-name]') === PLAYLIST),
  20000,
);
if (!row) return { user, error: 'the playlist is gone' };
const count = text(row, '[data-playlist-count]');
row.querySelector('[data-playlist-name]')?.click();
const tracks = await waitFor(() => {
  const titles = [...row.querySelectorAll('[data-track-title]')].map((t) => t.textContent.trim());
  return titles.length > 0 ? titles : null;
}, 10000);
const playing = await audibleTrack(20000);
return { user, count, tracks, playing };
