// Runs in window "main" as the body of an async function
// (local_files_window_test.cpp drives it): scans the folder DIR while
// counting animation frames and asking the shell for its build information
// (answered on the event loop), and reports the largest gap between two
// frames during the scan, which answer came first, and a digest of the scan's
// answer.
let last = null;
let frames = 0;
let largest = 0;
let counting = false;
let running = true;
const tick = (now) => {
  if (counting && last !== null) largest = Math.max(largest, now - last);
  if (counting) frames += 1;
  last = now;
  if (running) requestAnimationFrame(tick);
};
requestAnimationFrame(tick);
// Frames run before the scan starts.
for (let i = 0; i < 100 && last === null; i += 1) await new Promise((resolve) => setTimeout(resolve, 50));
counting = true;
const started = performance.now();
const answered = [];
const scan = window.__PAVIX_IPC__.invoke('read_audio_files_in_dir', { dirPath: DIR }).then((value) => {
  answered.push('scan');
  return value;
});
// Asked right behind the scan, without a wait: the shell takes the two calls
// in this order, so the scan has begun when this one is taken, and the event
// loop answers it at once unless the scan holds it. (A wait here let a page
// that a loaded machine kept from running ask only once the scan had ended.)
const asked = performance.now();
const info = window.__PAVIX_IPC__.invoke('get_app_build_info').then(() => {
  answered.push('buildInfo');
  return performance.now() - asked;
});
const answer = await scan;
const took = performance.now() - started;
const buildInfoTook = await info;
// The frame after the answer closes the last gap.
await new Promise((resolve) => requestAnimationFrame(resolve));
running = false;
const text = JSON.stringify(answer);
const digest = Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text))),
  (byte) => byte.toString(16).padStart(2, '0')).join('');
return {
  count: answer.length,
  first: answer[0],
  last: answer[answer.length - 1],
  digest,
  took,
  frames,
  largestGap: largest,
  answered,
  buildInfoTook,
};
