// A slow answer, as the stand-ins that play a slow network send one.

/**
 * Sends `bytes` in slices of `slice` bytes, one every `everyMs` ms, then ends
 * the answer; stops when the connection goes. The timer stays in `timers`
 * while it runs, so that closing the host can stop it.
 */
export function sendSlices(res, bytes, slice, everyMs, timers) {
  let at = 0;
  const timer = setInterval(() => {
    if (res.destroyed || at >= bytes.length) {
      clearInterval(timer);
      timers.delete(timer);
      if (!res.destroyed) res.end();
      return;
    }
    res.write(bytes.subarray(at, at + slice));
    at += slice;
  }, everyMs);
  timers.add(timer);
  res.on('close', () => {
    clearInterval(timer);
    timers.delete(timer);
  });
}
