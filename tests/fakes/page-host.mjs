// What the stand-ins of the video hosts share: a loopback server that answers
// the GETs it knows with one HTML page, never cached, and records each.
import { createServer } from 'node:http';

/**
 * Serves `page` to every GET for which `record(url)` gives an entry, kept in
 * `served` in order; anything else is 404. Resolves to { baseUrl, served, close }.
 */
export async function startPageHost({ port = 0, page, record }) {
  const served = [];
  const server = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    const entry = req.method === 'GET' ? record(url) : null;
    if (!entry) {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
      return;
    }
    served.push(entry);
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    res.end(page);
  });
  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  return {
    baseUrl: `http://127.0.0.1:${server.address().port}`,
    served,
    close: async () => {
      server.closeAllConnections?.();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}
