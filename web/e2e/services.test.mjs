// The signed-in state's ID token and the two service clients in a real
// browser: a bundled page over the real auth service, provider and clients,
// the SDK's auth hosts routed to the Firebase Auth emulator, the services'
// origins set to the loopback stand-ins, which log every request.
import { test, before, after, beforeEach, describe } from 'node:test';
import assert from 'node:assert/strict';
import { buildTestPage, launchBrowser, startAll, startServer } from './harness.mjs';
import { clearAccounts, googleIdToken, routeAuthToEmulator } from './auth-emulator.mjs';
import { startCommunityService } from '../../tests/fakes/community-service.mjs';
import { startAiService } from '../../tests/fakes/ai-service.mjs';
import { startContentHost } from '../../tests/fakes/content-host.mjs';

let pageServer;
let context;
let community;
let ai;
let content;

before(async () => {
  [community, ai, content] = await startAll([startCommunityService(), startAiService(), startContentHost()]);
  const root = await buildTestPage('services', {
    env: { NEXT_PUBLIC_COMMUNITY_SERVICE_URL: community.baseUrl, NEXT_PUBLIC_AI_SERVICE_URL: `${ai.baseUrl}/` },
  });
  pageServer = await startServer({ root });
  ({ context } = await launchBrowser());
  await routeAuthToEmulator(context);
});

after(async () => {
  await context?.close();
  await Promise.all([pageServer?.close(), community?.close(), ai?.close(), content?.close()]);
});

beforeEach(async () => {
  await clearAccounts();
  community.clearLog();
  ai.clearLog();
});

async function openPage() {
  const page = await context.newPage();
  await page.goto(`${pageServer.baseUrl}/index.html`);
  await page.waitForSelector('body[data-ready="true"]');
  return page;
}

const claims = { sub: 'google-ana', email: 'ana@example.com', name: 'Ana' };

describe('getValidToken', () => {
  test('a fresh token while signed in; the refresh failure once the account is gone; nobody signed in', async () => {
    const page = await openPage();
    await page.evaluate((idToken) => window.__svc.signIn(idToken, 'x'), googleIdToken(claims));
    await page.waitForSelector('[data-user="ana@example.com"]');

    const before = await page.evaluate(() => window.__svc.currentToken());
    const fresh = await page.evaluate(() => window.__svc.settle(() => window.__svc.auth().getValidToken()));
    assert.equal(typeof fresh.value, 'string');
    const payload = JSON.parse(Buffer.from(fresh.value.split('.')[1], 'base64url').toString());
    assert.equal(payload.email, 'ana@example.com');
    assert.equal(payload.aud, 'demo-pavix');
    assert.equal(await page.evaluate(() => window.__svc.currentToken()), fresh.value, 'the refreshed token becomes the current one');
    assert.ok(before.length > 0);

    await clearAccounts();
    const gone = await page.evaluate(() => window.__svc.settle(() => window.__svc.auth().getValidToken()));
    assert.deepEqual(gone, { error: 'Failed to refresh authentication token' });

    await page.evaluate(() => window.__svc.signOut());
    const out = await page.evaluate(() => window.__svc.settle(() => window.__svc.auth().getValidToken()));
    assert.deepEqual(out, { error: 'User not authenticated' });
    await page.close();
  });
});

/** A page with a signed-in emulator user; answers the page and the user's id. */
async function signedInPage(user = claims) {
  const page = await openPage();
  const uid = await page.evaluate((idToken) => window.__svc.signIn(idToken, 'x'), googleIdToken(user));
  await page.waitForSelector(`[data-user="${user.email}"]`);
  return { page, uid };
}

/** Runs `expression` (a function of svc) in the page; answers { value } or { error }. */
const run = (page, fn, arg) =>
  page.evaluate(([source, a]) => window.__svc.settle(() => new Function('svc', 'arg', `return (${source})(svc, arg);`)(window.__svc, a)), [fn.toString(), arg]);

const last = (service) => service.requests().at(-1);

describe('service clients', () => {
  test('every operation: method, path, query, body and headers', async () => {
    const { page, uid } = await signedInPage();
    const token = await page.evaluate(() => window.__svc.currentToken());
    const mine = { id: 'p-1', name: 'Mine', tracks: [{ id: 't 1', title: 'One', artist: 'A', audioUrl: 'https://x/1.mp3', durationSec: 1, source: 'catalog' }] };
    community.state.playlists.set(uid, [mine]);
    const meta = { name: 'Ch', accent: '#4f46e5', description: 'd', genre: 'lofi', mood: '', tags: 'a,b' };
    const report = { channelId: 'c-1', channelName: 'Ch', reason: 'spam', details: '' };
    const track = { id: 'n1', title: 'New', artist: 'B', audioUrl: 'yt:abc', durationSec: 0, source: 'youtube' };
    const bearer = `Bearer ${token}`;

    // [call, service, method, path, query, body (JSON) or null, credentialed]
    const cases = [
      [(svc) => svc.community.listPlaylists(), community, 'GET', '/api/music/playlists', '', null, true],
      [(svc) => svc.community.createPlaylist(' Road trip '), community, 'POST', '/api/music/playlists', '', { name: ' Road trip ' }, true],
      [(svc, a) => svc.community.addTrackToPlaylist('p-1', a), community, 'POST', '/api/music/playlists/p-1/tracks', '', { track }, true, track],
      [(svc) => svc.community.renameTrack('p-1', 't 1', '  Better  '), community, 'PATCH', '/api/music/playlists/p-1/tracks/t%201', '', { title: 'Better' }, true],
      [(svc) => svc.community.removeTrackFromPlaylist('p-1', 't 1'), community, 'DELETE', '/api/music/playlists/p-1/tracks/t%201', '', null, true],
      [(svc, a) => svc.community.publishChannel('p-1', a), community, 'POST', '/api/music/publish/p-1', '', { action: 'publish', ...meta }, true, meta],
      [(svc, a) => svc.community.updateChannelMeta('p-1', a), community, 'PATCH', '/api/music/publish/p-1', '', meta, true, meta],
      [(svc) => svc.community.unpublishChannel('p-1'), community, 'POST', '/api/music/publish/p-1', '', { action: 'unpublish' }, true],
      [(svc) => svc.community.getPublicChannels(), community, 'GET', '/api/music/public-channels', '', null, false],
      [(svc) => svc.community.getPublicChannels('u 1'), community, 'GET', '/api/music/public-channels', 'userId=u+1', null, false],
      [(svc) => svc.community.postChannelLike('c-1', false), community, 'POST', '/api/music/channel-like', '', { channelId: 'c-1', action: 'like' }, true],
      [(svc) => svc.community.postChannelLike('c-1', true), community, 'POST', '/api/music/channel-like', '', { channelId: 'c-1', action: 'unlike' }, true],
      [(svc) => svc.community.getChannelStats(['x y', 'z'], 'u1'), community, 'GET', '/api/music/channel-stats', 'ids=x+y%2Cz&userId=u1', null, false],
      [(svc, a) => svc.currentToken().then((t) => svc.community.reportChannel(a, t)), community, 'POST', '/api/music/report-channel', '', report, true, report],
      [(svc) => svc.community.getTrackPlays(['x y', 'z']), community, 'GET', '/api/music/track-plays', 'ids=x%20y%2Cz', null, false],
      [(svc) => svc.community.deletePlaylist('p-1'), community, 'DELETE', '/api/music/playlists/p-1', '', null, true],
      [(svc) => svc.ai.importYoutube('https://youtu.be/abc'), ai, 'POST', '/api/v1/music/import-youtube', '', { url: 'https://youtu.be/abc' }, true],
      [(svc) => svc.ai.importTiktok('https://www.tiktok.com/@a/video/1'), ai, 'POST', '/api/v1/music/import-tiktok', '', { url: 'https://www.tiktok.com/@a/video/1' }, true],
    ];
    for (const [call, service, method, pathname, query, body, credentialed, arg] of cases) {
      const before = service.requests().length;
      const result = await run(page, call, arg);
      assert.equal(result.error, undefined, `${method} ${pathname}: ${result.error}`);
      assert.equal(service.requests().length, before + 1, `${method} ${pathname} sends one request`);
      const sent = last(service);
      const label = `${method} ${pathname}?${query}`;
      assert.equal(sent.method, method, label);
      assert.equal(sent.path, pathname, label);
      assert.equal(sent.query, query, label);
      assert.equal(sent.headers.authorization, credentialed ? bearer : undefined, label);
      if (body === null) {
        assert.equal(sent.body, '', label);
        assert.equal(sent.headers['content-type'], undefined, label);
      } else {
        assert.deepEqual(JSON.parse(sent.body), body, label);
        assert.equal(sent.headers['content-type'], 'application/json', label);
      }
    }
    // The trending address needs no token and is requested by its callers.
    assert.equal(
      await page.evaluate(() => window.__svc.ai.trendingMusicUrl('vi', 40, 0)),
      `${ai.baseUrl}/api/v1/trending/music?lang=vi&limit=40&offset=0`,
    );
    await page.close();
  });

  test('signed out nothing is sent, not even a preflight; public channels still answer', async () => {
    community.state.channels.push({ id: '0e6c1b5e-0000-4000-8000-000000000001', name: 'Open', description: '', accent: '#2563eb', ownerId: 'x', tracks: [] });
    const page = await openPage();
    const fileReads = () => content.requests('/audio/short.wav');
    const readsBefore = fileReads();
    for (const call of [
      (svc) => svc.community.listPlaylists(),
      (svc) => svc.community.createPlaylist('x'),
      (svc) => svc.community.postChannelLike('c', false),
      (svc) => svc.ai.searchYoutube('x'),
      (svc, base) => svc.ai.uploadLocalFile(`${base}/audio/short.wav`, 'short.wav'),
    ]) {
      assert.deepEqual(await run(page, call, content.baseUrl), { error: 'Not authenticated' });
    }
    assert.deepEqual(community.log, []);
    assert.deepEqual(ai.log, []);
    assert.equal(fileReads(), readsBefore, 'the file is not read');
    const open = await run(page, (svc) => svc.community.getPublicChannels());
    assert.deepEqual(open.value.map((c) => c.name), ['Open']);
    community.state.channels.pop();
    await page.close();
  });

  test('failed answers: the service\'s text, else the fallback; the change event only after a success', async () => {
    const { page, uid } = await signedInPage();
    community.state.playlists.set(uid, [{ id: 'p-9', name: 'Nine', tracks: [] }]);
    const updates = () => page.evaluate(() => window.__svc.updates);

    community.inject('DELETE', '/api/music/playlists/p-9', { status: 500, body: { error: 'Playlist locked' } });
    assert.deepEqual(await run(page, (svc) => svc.community.deletePlaylist('p-9')), { error: 'Playlist locked' });
    community.inject('DELETE', '/api/music/playlists/p-9', { status: 500, body: '<html><body>Internal error</body></html>' });
    assert.deepEqual(await run(page, (svc) => svc.community.deletePlaylist('p-9')), { error: 'Failed to delete playlist' });
    assert.equal(await updates(), 0);

    const track = { id: 's1', title: 'S', artist: 'A', audioUrl: 'yt:s', durationSec: 0, source: 'youtube' };
    await run(page, (svc, t) => svc.community.addTrackToPlaylist('p-9', t, true), track);
    assert.equal(await updates(), 0, 'a silent add fires nothing');
    assert.equal(community.state.playlists.get(uid)[0].tracks.length, 1);
    await run(page, (svc) => svc.community.createPlaylist('Ten'));
    assert.equal(await updates(), 1);
    await run(page, (svc) => svc.community.renameTrack('p-9', 's1', 'T'));
    assert.equal(await updates(), 2);
    await run(page, (svc) => svc.community.deletePlaylist('p-9'));
    assert.equal(await updates(), 3);

    ai.inject('GET', '/api/v1/music/search', { status: 422, body: { detail: 'Query too long' } });
    assert.deepEqual(await run(page, (svc) => svc.ai.searchYoutube('x')), { error: 'Query too long' });
    ai.inject('GET', '/api/v1/music/search', { status: 502, body: '<html>Bad gateway</html>' });
    assert.deepEqual(await run(page, (svc) => svc.ai.searchYoutube('x')), { error: 'Search failed' });

    community.inject('POST', '/api/music/report-channel', { status: 500, body: { error: 'down' } });
    const report = { channelId: 'c', channelName: 'C', reason: 'other', details: 'x' };
    // A refused report is a failure like any other refused change.
    assert.deepEqual(await run(page, (svc, r) => svc.currentToken().then((t) => svc.community.reportChannel(r, t)), report), { error: 'down' });
    community.inject('POST', '/api/music/report-channel', { status: 503, body: '<html>Unavailable</html>' });
    assert.deepEqual(await run(page, (svc, r) => svc.currentToken().then((t) => svc.community.reportChannel(r, t)), report), { error: 'Failed to send report' });
    await page.close();
  });

  test('play counts: the first 100 ids, empty answers on failure, and plays sent without waiting', async () => {
    const page = await openPage();
    const ids = Array.from({ length: 150 }, (_, i) => `t${i}`);
    await run(page, (svc, list) => svc.community.getTrackPlays(list), ids);
    assert.equal(decodeURIComponent(last(community).query.replace(/^ids=/, '')), ids.slice(0, 100).join(','));

    community.clearLog();
    assert.deepEqual(await run(page, (svc) => svc.community.getTrackPlays([])), { value: {} });
    assert.deepEqual(await run(page, (svc) => svc.community.getChannelStats([])), { value: {} });
    await run(page, (svc) => svc.community.trackPlayed(''));
    assert.deepEqual(community.log, [], 'empty lists and an empty id send nothing');

    community.inject('POST', '/api/music/track-played', { status: 200, body: {}, delay: 3000 });
    const took = await page.evaluate(() => {
      const start = performance.now();
      window.__svc.community.trackPlayed('t-7');
      return performance.now() - start;
    });
    assert.ok(took < 50, `trackPlayed returns at once (${took} ms)`);
    // A broken connection answers an empty object too.
    community.inject('GET', '/api/music/track-plays', { drop: true });
    assert.deepEqual(await run(page, (svc) => svc.community.getTrackPlays(['t1'])), { value: {} });
    await page.close();
  });

  test('search: the query as one URI component, the default limit, a new _t every time', async () => {
    ai.state.searchResults.splice(0, Infinity, { youtube_id: 'abc', title: 'Lo-fi', artist: 'Chill', duration_sec: 60, thumbnail: 'https://i/x.jpg' });
    const { page } = await signedInPage();
    const first = await run(page, (svc) => Promise.all([svc.ai.searchYoutube('lo-fi & chill'), svc.ai.searchYoutube('lo-fi & chill')]));
    assert.equal(first.value[0][0].youtube_id, 'abc');
    const [a, b] = ai.requests().slice(-2).map((entry) => entry.query);
    for (const query of [a, b]) assert.match(query, /^q=lo-fi%20%26%20chill&limit=10&_t=\d+$/);
    assert.notEqual(a, b);
    assert.equal(last(ai).headers['content-type'], undefined);
    await page.close();
  });

  test('upload: the bytes arrive whole; metadata defaults; an unreadable file sends nothing', async () => {
    const { page } = await signedInPage();
    const fileUrl = `${content.baseUrl}/audio/big.wav`;
    const result = await run(page, (svc, url) => svc.ai.uploadLocalFile(url, 'big.wav'), fileUrl);
    assert.match(result.value, new RegExp(`^${ai.baseUrl}/uploads/`));
    const [upload] = [...ai.state.uploads.values()];
    const original = Buffer.from(await (await fetch(fileUrl)).arrayBuffer());
    assert.ok(original.length > 5_000_000);
    assert.ok(upload.bytes.equals(original), 'the stored bytes equal the file');
    assert.deepEqual(upload.request, { filename: 'big.wav', title: 'big.wav', artist: '', duration_sec: 0, cover_url: '', source_track_id: '' });
    assert.deepEqual(Object.keys(JSON.parse(last(ai).body)), ['audio_base64', 'filename', 'title', 'artist', 'duration_sec', 'cover_url', 'source_track_id']);
    const served = await fetch(result.value);
    assert.ok(Buffer.from(await served.arrayBuffer()).equals(original), 'the public URL serves the bytes back');

    ai.clearLog();
    const missing = await run(page, (svc, url) => svc.ai.uploadLocalFile(url, 'gone.wav'), `${content.baseUrl}/audio/gone.wav`);
    assert.deepEqual(missing, { error: 'Cannot read local file: gone.wav' });
    assert.deepEqual(ai.log, []);
    await page.close();
  });
});
