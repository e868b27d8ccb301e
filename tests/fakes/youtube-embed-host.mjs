// Loopback stand-in for YouTube's embed host. GET /embed/<id>?...&origin=O
// answers a page that plays a pretend video and speaks the embed player's
// postMessage protocol with its parent, posting only to the origin O:
//   - it answers {"event":"listening"} with "onReady" (once) and an
//     "infoDelivery" of its state;
//   - commands: "playVideo", "stopVideo", "loadVideoById" [id, start],
//     "getVideoData" (answered with an "infoDelivery");
//   - while playing it posts "infoDelivery" with currentTime, duration and
//     playerState every 250 ms, and at the end "onStateChange" 0.
// A video id ending in "-<n>s" lasts n seconds, any other 4 s; an id ending in
// "-silent" never answers. The page records every command it receives in
// window.__commands, and the host counts the embed pages it served.
//
// Started with `anyOrigin: true` (--any-origin) the page posts to whatever
// origin its parent has and takes commands from its parent whatever its
// origin: for a player that names its public web site as the origin while
// the test serves it from loopback.
//
// Run alone: node tests/fakes/youtube-embed-host.mjs [--port N] [--any-origin]
import { fileURLToPath } from 'node:url';
import { startPageHost } from './page-host.mjs';
import { runFromCommandLine } from './service-base.mjs';

const PAGE = String.raw`<!doctype html>
<html><head><meta charset="utf-8"><title>embed</title>
<style>html,body{margin:0;height:100%;background:#123;color:#fff;font:14px sans-serif}</style></head>
<body><div id="label"></div><script>
(() => {
  const params = new URLSearchParams(location.search);
  const anyOrigin = __ANY_ORIGIN__;
  const target = anyOrigin ? '*' : params.get('origin') || '';
  const commands = (window.__commands = []);
  let videoId = decodeURIComponent(location.pathname.split('/').pop() || '');
  let state = -1, time = 0, startedAt = 0, ready = false, ended = false;
  const durationOf = (id) => { const m = /-(\d+)s$/.exec(id); return m ? Number(m[1]) : 4; };
  const silent = () => /-silent$/.test(videoId);
  const label = () => { document.getElementById('label').textContent = videoId + ' state ' + state; };
  const post = (message) => { if (!silent() && target) parent.postMessage(JSON.stringify(message), target); };
  const now = () => (state === 1 ? Math.min(durationOf(videoId), time + (Date.now() - startedAt) / 1000) : time);
  const info = () => post({ event: 'infoDelivery', info: { playerState: state, currentTime: now(), duration: durationOf(videoId), videoData: { video_id: videoId } }, channel: 'widget' });
  const play = () => { if (state === 1 || ended) return; state = 1; startedAt = Date.now(); label(); post({ event: 'onStateChange', info: 1 }); };
  setInterval(() => {
    if (state !== 1) return;
    if (now() >= durationOf(videoId)) {
      time = durationOf(videoId); state = 0; ended = true; label();
      post({ event: 'onStateChange', info: 0 });
      return;
    }
    info();
  }, 250);
  window.addEventListener('message', (event) => {
    if (event.source !== parent || (!anyOrigin && event.origin !== target)) return;
    let message;
    try { message = JSON.parse(event.data); } catch { return; }
    commands.push(message);
    if (message.event === 'listening') {
      if (!ready) { ready = true; post({ event: 'onReady', info: null }); }
      info();
      return;
    }
    if (message.event !== 'command') return;
    switch (message.func) {
      case 'playVideo': play(); break;
      case 'stopVideo': time = 0; state = 5; ended = false; label(); post({ event: 'onStateChange', info: 5 }); break;
      case 'loadVideoById':
        videoId = String(message.args?.[0] ?? ''); time = Number(message.args?.[1]) || 0; state = -1; ended = false;
        play();
        break;
      case 'getVideoData': info(); break;
    }
  });
  label();
})();
</script></body></html>`;

/** The host's `served`: the embed pages served so far, by video id and query. */
export function startYouTubeEmbedHost({ port = 0, anyOrigin = false } = {}) {
  return startPageHost({
    port,
    page: PAGE.replace('__ANY_ORIGIN__', anyOrigin ? 'true' : 'false'),
    record: (url) => {
      const match = /^\/embed\/([^/]+)$/.exec(url.pathname);
      return match ? { id: decodeURIComponent(match[1]), query: url.search } : null;
    },
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  await runFromCommandLine((options) => startYouTubeEmbedHost({ ...options, anyOrigin: process.argv.includes('--any-origin') }));
}
