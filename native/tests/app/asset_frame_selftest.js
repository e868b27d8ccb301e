// Runs inside window "main" of the real executable as the body of an async
// function, after the test has put these constants and asset_loads.js in
// front of it: WAV_PATH and PNG_PATH (files of the home folder), MISSING_PATH
// (no such file) and FRAME_URL (asset_frame_probe.html on a loopback site of
// another origin). The page loads the files itself, then frames the other
// site, which tries the same asset URLs with the same loads. Every wait is
// bounded.
const assetUrl = (path) => 'http://asset.localhost/' + encodeURIComponent(path);
const httpsAssetUrl = (path) => 'https://asset.localhost/' + encodeURIComponent(path);

// The page's own loads: the file and the image are in the web view's caches now.
const own = {
  image: await loadImage(assetUrl(PNG_PATH)),
  audio: await loadMetadata(assetUrl(WAV_PATH), document.body),
};

const frameOrigin = new URL(FRAME_URL).origin;
const report = new Promise((resolve) => {
  const timer = setTimeout(() => resolve({ timeout: true }), 20000);
  window.addEventListener('message', (event) => {
    if (event.origin !== frameOrigin) return;
    clearTimeout(timer);
    resolve(JSON.parse(event.data));
  });
});
const frame = document.createElement('iframe');
frame.src = FRAME_URL + '#' + encodeURIComponent(JSON.stringify({
  png: assetUrl(PNG_PATH),
  httpsPng: httpsAssetUrl(PNG_PATH),
  wav: assetUrl(WAV_PATH),
  httpsWav: httpsAssetUrl(WAV_PATH),
  missing: assetUrl(MISSING_PATH),
}));
document.body.appendChild(frame);
const framed = await report;
frame.remove();

// The page still gets its files afterwards.
const after = { image: await loadImage(assetUrl(PNG_PATH)) };
return { own, framed, after };
