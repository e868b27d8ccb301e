// Runs in window "main" as the body of an async function, after
// feed_common.js (feed_window_test.cpp drives it, and ends the page's web
// process from outside). PHASE "first": the restored list plays; the script
// then waits for the page to come back in a new web process, where PHASE
// "recovered" (LANDING) checks that the list plays again and waits for the
// error view; after its Reload button, PHASE "after" (AFTER) checks once more.
const audio = await waitFor(() => {
  const element = engineAudio();
  return element && element.currentTime > 0.3 && !element.paused ? element : undefined;
}, 30000);
const state = {
  phase: PHASE,
  at: Date.now(),
  playing: Boolean(audio),
  time: audio ? audio.currentTime : null,
  title: card(CONTEXT.tracks[0].id)?.title ?? null,
  slides: slideIds(),
};
if (PHASE === 'first') {
  console.log('SELFTEST-PLAYING');
  return { ...state, awaitLanding: 'http://localhost:3001/', landingScript: LANDING };
}
if (PHASE === 'recovered') {
  console.log(`SELFTEST-RECOVERED ${state.at}`);
  return { ...state, afterErrorView: AFTER };
}
return state;
