// Loopback stand-in for the Facebook and TikTok web hosts as far as the feed
// embeds them: every GET answers a small page standing in for the video
// plugin ("/plugins/video.php?...") or the embed player ("/embed/v2/<id>?...")
// and is recorded, so tests can see when an embed was (re)built. Nothing is
// played and no message is posted: the feed moves on from these embeds by its
// own watchdogs and timers. Start one per host to give each its own origin.
//
// Run alone: node tests/fakes/video-page-host.mjs [--port N]  (prints its base URL)
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startPageHost } from './page-host.mjs';
import { runFromCommandLine } from './service-base.mjs';

const PAGE = `<!doctype html><html><head><meta charset="utf-8"><title>video</title>
<style>html,body{margin:0;height:100%;background:#223;color:#fff;font:14px sans-serif}</style></head>
<body><p id="where"></p><script>document.getElementById('where').textContent = location.pathname;</script></body></html>`;

/** The host's `served`: the pages served so far, by path and query. */
export function startVideoPageHost({ port = 0 } = {}) {
  return startPageHost({
    port,
    page: PAGE,
    record: (url) => (url.pathname === '/favicon.ico' ? null : { path: url.pathname, query: url.search }),
  });
}

if (process.argv[1] && fileURLToPath(import.meta.url) === path.resolve(process.argv[1])) {
  await runFromCommandLine(startVideoPageHost);
}
