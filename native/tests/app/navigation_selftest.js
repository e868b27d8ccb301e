// Runs inside window "main" of the real executable as the body of an async
// function, after the test has put SITE (a loopback site of another origin)
// in front of it; navigation_window_test.cpp presses the pads with real X
// input, so that the page's requests carry a user's gesture. Prints where
// the pads are, then ends when the "done" pad is pressed.
const marker = Math.random();
window.__navigationMarker = marker;

const pads = {};
const pad = (name, index, make) => {
  const element = make();
  element.dataset.selftestPad = name;
  element.textContent = name;
  element.style.cssText = `position:fixed;top:${80 + index * 50}px;left:40px;width:120px;height:40px;` +
    'z-index:2147483647;background:#f0f;color:#000;display:block';
  document.body.appendChild(element);
  pads[name] = element;
  return element;
};
const link = (href) => () => {
  const element = document.createElement('a');
  element.href = href;
  element.target = '_blank';
  return element;
};
const button = (onClick) => () => {
  const element = document.createElement('div');
  element.addEventListener('click', onClick);
  return element;
};
let finish;
const done = new Promise((resolve) => {
  finish = resolve;
});
pad('blank', 0, link(`${SITE}/blank-link.html`));
pad('open', 1, button(() => window.open(`${SITE}/window-open.html`)));
pad('jsBlank', 2, link('javascript:void(0)'));
pad('fileOpen', 3, button(() => window.open('file:///etc/hostname')));
pad('fileLocation', 4, button(() => { location.href = 'file:///etc/hostname'; }));
pad('location', 5, button(() => { location.href = `${SITE}/location.html`; }));
pad('done', 6, button(() => finish()));

const points = {};
for (const [name, element] of Object.entries(pads)) {
  const rect = element.getBoundingClientRect();
  points[name] = [Math.round(rect.left + rect.width / 2), Math.round(rect.top + rect.height / 2)];
}
console.log(`NAVIGATION-POINTS ${JSON.stringify(points)}`);
await done;
return { sameDocument: window.__navigationMarker === marker, href: location.href };
