// Runs inside window "main" of the real executable as the body of an async
// function, after the test has put these constants in front of it:
// WAV_PATH (a WAV file in the home folder), PNG_PATH (a 2 x 1 PNG image in the
// home folder), MISSING_PATH (no such file in the home folder) and
// OUTSIDE_PATH (a file outside every scope folder).
// Every wait is bounded; the result is checked by asset_protocol_test.cpp.
const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const assetUrl = (path) => 'http://asset.localhost/' + encodeURIComponent(path);
// The form the web UI gives local video files; it reaches the same server.
const httpsAssetUrl = (path) => 'https://asset.localhost/' + encodeURIComponent(path);
const ranges = (list) => Array.from({ length: list.length }, (_, i) => [list.start(i), list.end(i)]);

// Resolves with the event's name, or 'timeout'.
function nextEvent(target, names, ms) {
  return new Promise((resolve) => {
    const done = (name) => {
      for (const n of names) target.removeEventListener(n, handlers[n]);
      clearTimeout(timer);
      resolve(name);
    };
    const handlers = {};
    for (const n of names) {
      handlers[n] = () => done(n);
      target.addEventListener(n, handlers[n]);
    }
    const timer = setTimeout(() => done('timeout'), ms);
  });
}

async function fetchSummary(url) {
  try {
    const response = await fetch(url, { cache: 'no-store' });
    const bytes = new Uint8Array(await response.arrayBuffer());
    return {
      status: response.status,
      type: response.headers.get('content-type'),
      length: bytes.length,
      head: String.fromCharCode(...bytes.slice(0, 4)),
      wave: String.fromCharCode(...bytes.slice(8, 12)),
    };
  } catch (error) {
    return { error: String(error) };
  }
}

// An image element's outcome and size.
function loadImage(url) {
  return new Promise((resolve) => {
    const image = new Image();
    const timer = setTimeout(() => resolve({ event: 'timeout' }), 5000);
    const done = (event) => {
      clearTimeout(timer);
      resolve({ event, width: image.naturalWidth, height: image.naturalHeight });
    };
    image.onload = () => done('load');
    image.onerror = () => done('error');
    image.src = url;
  });
}

// A fresh media element's metadata, then it is let go.
async function loadMetadata(url) {
  const element = document.createElement('video');
  element.preload = 'metadata';
  element.src = url;
  const event = await nextEvent(element, ['loadedmetadata', 'error'], 6000);
  const summary = { event, duration: element.duration, error: element.error ? element.error.code : null };
  element.removeAttribute('src');
  element.load();
  return summary;
}

const result = {
  url: assetUrl(WAV_PATH),
  fetch: await fetchSummary(assetUrl(WAV_PATH)),
  missing: await fetchSummary(assetUrl(MISSING_PATH)),
  outside: await fetchSummary(assetUrl(OUTSIDE_PATH)),
  image: await loadImage(assetUrl(PNG_PATH)),
  https: {
    fetch: await fetchSummary(httpsAssetUrl(WAV_PATH)),
    outside: await fetchSummary(httpsAssetUrl(OUTSIDE_PATH)),
    media: await loadMetadata(httpsAssetUrl(WAV_PATH)),
    image: await loadImage(httpsAssetUrl(PNG_PATH)),
  },
};

// Plays the file from the start on a new element, seeks forward into a part
// that has not played yet and plays on.
async function playAndSeek() {
  const audio = document.createElement('audio');
  const errors = [];
  audio.addEventListener('error', () => errors.push(audio.error ? audio.error.code : 'unknown'));
  audio.preload = 'auto';
  audio.src = assetUrl(WAV_PATH);
  document.body.appendChild(audio);

  const media = { errors };
  media.metadata = audio.readyState >= 1 ? 'loadedmetadata' : await nextEvent(audio, ['loadedmetadata', 'error'], 6000);
  media.duration = audio.duration;
  const playing = nextEvent(audio, ['playing', 'error'], 4000);
  try {
    await audio.play();
    media.play = 'ok';
  } catch (error) {
    media.play = String(error);
  }
  media.playing = await playing;
  // Let it play for a moment from the start.
  const started = Date.now();
  while (audio.currentTime < 0.3 && Date.now() - started < 3000) await wait(50);
  media.timeBeforeSeek = audio.currentTime;

  const seeked = nextEvent(audio, ['seeked', 'error'], 5000);
  audio.currentTime = 5;
  media.seeked = await seeked;
  media.timeAfterSeek = audio.currentTime;
  // On a busy machine the position may already have moved on when "seeked" is
  // read, so playing on is measured from the position read then.
  const resumed = Date.now();
  while (audio.currentTime < media.timeAfterSeek + 0.3 && Date.now() - resumed < 12000) await wait(50);
  media.timeLater = audio.currentTime;
  media.paused = audio.paused;
  media.buffered = ranges(audio.buffered);
  media.played = ranges(audio.played);
  media.seekable = ranges(audio.seekable);
  audio.pause();
  audio.removeAttribute('src');
  audio.load();
  audio.remove();
  return media;
}

// Under load WebKitGTK's media pipeline now and then says "playing" with the
// whole file buffered and never moves, neither from the start nor after the
// seek. Such a run says nothing of the file's serving: it is tried once more
// on a new element, and kept beside the answer for the failure output.
let media = await playAndSeek();
const stalled = (run) => run.errors.length === 0 && run.played.length === 1 && run.played[0][1] < 0.1 && run.timeLater <= run.timeAfterSeek;
if (stalled(media)) media = { ...(await playAndSeek()), stalledBefore: media };

result.media = media;
return result;
