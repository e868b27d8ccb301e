// Loads of asset URLs that a page and a frame of another origin both try
// (asset_frame_selftest.js and asset_frame_probe.html); every wait is bounded.

/** An image's load: 'load', 'error' or 'timeout'. */
function loadImage(url) {
  return new Promise((resolve) => {
    const image = new Image();
    const timer = setTimeout(() => resolve('timeout'), 6000);
    image.onload = () => { clearTimeout(timer); resolve('load'); };
    image.onerror = () => { clearTimeout(timer); resolve('error'); };
    image.src = url;
  });
}

/** An audio element's metadata, the element put in `parent` when given. */
function loadMetadata(url, parent) {
  return new Promise((resolve) => {
    const element = document.createElement('audio');
    element.preload = 'metadata';
    const timer = setTimeout(() => resolve({ event: 'timeout' }), 6000);
    element.onloadedmetadata = () => { clearTimeout(timer); resolve({ event: 'loadedmetadata', duration: element.duration }); };
    element.onerror = () => { clearTimeout(timer); resolve({ event: 'error' }); };
    element.src = url;
    parent?.appendChild(element);
  });
}
