// Loopback stand-in for the Facebook and TikTok web hosts as far as the feed
// embeds them: every GET answers a small page standing in for the video
// plugin ("/plugins/video.php?...") or the embed player ("/embed/v2/<id>?...")
// and is recorded, so tests can see when an embed was (re)built. Nothing is
// played and no message is posted: the feed moves on from these embeds by its
// own watchdogs and timers. Start one per host to give each its own origin.
//
// Run alone: node tests/fakes/video-page-host.mjs [--port N]  (prints its base URL)
import { createServer } from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const PAGE = `<!doctype html><html><head><meta charset="utf-8"><title>video</title>
<style>html,body{margin:0;height:100%;background:#223;color:#fff;font:14px sans-serif}</style></head>
<body><p id="where"></p><script>document.getElementById('where').textContent = location.pathname;</script></body></html>`;

export async function startVideoPageHost({ port = 0 } = {}) {
  const served = [];
  const server = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    if (req.method !== 'GET' || url.pathname === '/favicon.ico') {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
      return;
    }
    served.push({ path: url.pathname, query: url.search });
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    res.end(PAGE);
  });
  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  const address = server.address();
  return {
    baseUrl: `http://127.0.0.1:${address.port}`,
    /** The pages served so far: path and query. */
    served,
    close: async () => {
      server.closeAllConnections?.();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

if (process.argv[1] && fileURLToPath(import.meta.url) === path.resolve(process.argv[1])) {
  const index = process.argv.indexOf('--port');
  const host = await startVideoPageHost({ port: index > 0 ? Number(process.argv[index + 1]) : 0 });
  console.log(host.baseUrl);
  const stop = () => host.close().then(() => process.exit(0));
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}
