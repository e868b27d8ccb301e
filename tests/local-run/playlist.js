// Signed in from the last run: the user is in the title bar. Creates a
// playlist in the library and saves the feed's track into it.
const user = await waitFor(() => text(document, '[data-account-name]'), 30000);
if (!user) return { user };
const track = await audibleTrack();
await click('[data-tab="playlists"]');
await click('[data-create-open]');
const input = await waitFor(() => document.querySelector('[data-create-name]'), 5000);
type(input, PLAYLIST);
await click('[data-create-submit]');
const row = () => [...document.querySelectorAll('[data-playlist-row]')].find((r) => text(r, '[data-playlist-name]') === PLAYLIST);
if (!(await waitFor(row, 15000))) return { user, error: 'the playlist does not show' };
const savedCard = await waitFor(() => activeCard()?.querySelector('[data-action="save"]') && activeCard(), 15000);
const saved = text(savedCard, '[data-track-title]');
savedCard.querySelector('[data-action="save"]').click();
const choice = await waitFor(
  () => [...document.querySelectorAll('[data-save-sheet] button')].find((b) => b.textContent.includes(PLAYLIST)),
  15000,
);
if (!choice) return { user, saved, error: 'no playlist to save into' };
choice.click();
const count = await waitFor(() => (text(row(), '[data-playlist-count]') ?? '').startsWith('1 ') && text(row(), '[data-playlist-count]'), 15000);
return { user, track, saved, count };
