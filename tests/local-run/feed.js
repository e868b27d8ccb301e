// The feed plays a catalog track (its position advances); then the desktop's
// media controls move it on to the next track and pause it (the check sends
// Next and Pause over MPRIS while this waits).
const track = await audibleTrack();
if (!track) return { track };
// The check sends Next only once it reads this line in the app's output.
console.log('PAVIX_LOCAL_CHECK audible');
const nextTitle = await waitFor(() => {
  const title = text(activeCard(), '[data-track-title]');
  return title && title !== track.title ? title : null;
}, 60000);
const paused = await waitFor(
  () => Array.from(mediaRead).some((element) => element instanceof HTMLAudioElement && element.src.startsWith('blob:') && element.paused),
  30000,
);
return { track, nextTitle, paused: Boolean(paused) };
