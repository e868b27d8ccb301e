// The Shorts feed in the shipped export, opened from the library's "Shorts"
// button: trending pages from the AI service's loopback stand-in, the
// embed from the stand-in of YouTube's embed host (routed in under the
// no-cookie host's own address, so its messages carry that origin).
import { beforeEach, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { AI_ORIGIN, browserSuite, routeOrigin, screenshots, seedStorage, serveExport, startAll, until } from './harness.mjs';
import { startAiService } from '../../tests/fakes/ai-service.mjs';
import { startYouTubeEmbedHost } from '../../tests/fakes/youtube-embed-host.mjs';

const EMBED_ORIGIN = 'https://www.youtube-nocookie.com';
const THUMBNAIL_ORIGIN = 'https://i.ytimg.com';

let server;
let ai;
let youtube;

/** Trending items; ids ending in "-<n>s" last n seconds in the embed stand-in. */
const trendingItem = (id, i) => ({
  youtube_id: id,
  title: `Trending video ${id} with a title long enough to wrap onto a second line of the band`,
  channel: `Channel ${i % 5}`,
  duration_sec: 60,
  thumbnail: '',
  view_count: i % 3 === 0 ? 1_250_000 : '12,345',
  source_tag: i % 2 ? 'vpop' : '',
  youtube_url: `https://www.youtube.com/watch?v=${id}`,
});
const viIds = Array.from({ length: 60 }, (_, i) => (i === 29 ? `vi${i}-2s` : `vi${i}-120s`));
const enIds = ['vi0-120s', ...Array.from({ length: 9 }, (_, i) => `en${i}-120s`)];

const suite = browserSuite(
  async () =>
    ([server, ai, youtube] = await startAll([
      serveExport(),
      startAiService({ state: { trending: { vi: viIds.map(trendingItem), en: enIds.map(trendingItem) } } }),
      startYouTubeEmbedHost(),
    ])),
);

beforeEach(() => {
  ai.clearLog();
  youtube.served.splice(0);
});

const THUMBNAIL = (id) =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="480" height="360"><rect width="480" height="360" fill="#334"/><text x="20" y="60" fill="#ccd" font-size="28">${id}</text></svg>`;

async function newPage() {
  const context = await suite.newContext();
  await routeOrigin(context, AI_ORIGIN, ai.baseUrl);
  await routeOrigin(context, EMBED_ORIGIN, youtube.baseUrl);
  await context.route(`${THUMBNAIL_ORIGIN}/**`, (route) =>
    route.fulfill({ contentType: 'image/svg+xml', body: THUMBNAIL(new URL(route.request().url()).pathname.split('/')[2]) }),
  );
  await context.route('**/data/music/*.json', (route) => route.fulfill({ contentType: 'application/json', body: JSON.stringify({ tracks: [] }) }));
  const page = await context.newPage();
  await page.addInitScript(() => {
    window.__PAVIX_DESKTOP__ = true;
  });
  return page;
}

const trendingRequests = () => ai.requests().filter((r) => r.path === '/api/v1/trending/music').map((r) => r.query);

async function openShorts(page) {
  await page.locator('[data-mode="shorts"]').click();
  await page.locator('[data-shorts-slide="0"]').waitFor();
}

/** The commands the Shorts embed received (its stand-in records them). */
async function embedCommands(page) {
  const handle = await page.locator('[data-shorts-embed-layer] iframe').elementHandle();
  const frame = await handle?.contentFrame();
  return frame ? frame.evaluate(() => window.__commands ?? []) : [];
}

const loads = async (page) => (await embedCommands(page)).filter((c) => c.func === 'loadVideoById').map((c) => c.args[0]);
const waitForLoad = (page, id) => until(async () => (await loads(page)).at(-1) === id, `loadVideoById ${id}`);

async function scrollTo(page, index) {
  await page.evaluate((i) => {
    const scroller = document.querySelector('[data-shorts-scroller]');
    scroller.scrollTop = i * scroller.clientHeight;
  }, index);
}

/** Waits until the scroller rests on a slide (a smooth scroll has ended). */
const settledAt = (page, index) =>
  page.waitForFunction((i) => {
    const scroller = document.querySelector('[data-shorts-scroller]');
    return scroller.scrollTop === i * scroller.clientHeight;
  }, index);

const activeSlide = (page) =>
  page.evaluate(() => {
    const layer = document.querySelector('[data-shorts-embed-layer]');
    const scroller = document.querySelector('[data-shorts-scroller]');
    return Math.round(layer.offsetTop / scroller.clientHeight);
  });

test('pages, the moving embed, ends and the wheel', async () => {
  const page = await newPage();
  await page.goto(`${server.baseUrl}/`);
  await openShorts(page);
  await waitForLoad(page, viIds[0]);
  assert.deepEqual(trendingRequests(), ['lang=vi&limit=30&offset=0']);
  assert.deepEqual(youtube.served, [
    { id: viIds[0], query: `?autoplay=1&mute=1&controls=1&playsinline=1&rel=0&modestbranding=1&enablejsapi=1&origin=${encodeURIComponent(server.baseUrl)}` },
  ]);
  const first = await embedCommands(page);
  assert.deepEqual(first.slice(0, 3), [
    { event: 'listening', id: 1 },
    { event: 'command', func: 'loadVideoById', args: [viIds[0], 0] },
    { event: 'command', func: 'mute', args: [] },
  ]);
  assert.deepEqual(await page.locator('[data-shorts-slide="0"] [data-shorts-views]').allTextContents(), ['1.3M views']);
  await page.screenshot({ path: path.join(screenshots, 'shorts-feed.png') });

  // The panel's top row: its close button ends above the language pills, at the same right edge.
  const close = await page.locator('[data-short-video-close]').boundingBox();
  const pills = await page.locator('[data-shorts-language]').evaluateAll((buttons) =>
    buttons.map((button) => {
      const { top, left, right, bottom } = button.getBoundingClientRect();
      return { top, left, right, bottom };
    }),
  );
  for (const pill of pills) assert.ok(close.y + close.height <= pill.top, `close ${JSON.stringify(close)} above the pill at ${pill.top}`);
  assert.equal(Math.round(close.x + close.width), Math.round(Math.max(...pills.map((pill) => pill.right))));
  const rowLeft = Math.min(...pills.map((pill) => pill.left)) - 16;
  const rowBottom = Math.max(...pills.map((pill) => pill.bottom)) + 16;
  await page.screenshot({
    path: path.join(screenshots, 'shorts-panel-top-row.png'),
    clip: { x: rowLeft, y: close.y - 16, width: close.x + close.width + 16 - rowLeft, height: rowBottom - close.y + 16 },
  });

  // Index 26 does not ask yet; 27 does.
  await scrollTo(page, 26);
  await waitForLoad(page, viIds[26]);
  assert.equal(trendingRequests().length, 1);
  ai.inject('GET', '/api/v1/trending/music', { status: 200, body: { items: viIds.slice(30).map((id, i) => trendingItem(id, i + 30)) }, delay: 1500 });
  await scrollTo(page, 27);
  await until(() => trendingRequests().length === 2, 'the next page');
  assert.equal(trendingRequests()[1], 'lang=vi&limit=30&offset=30');
  await page.locator('[data-shorts-skeleton]').waitFor();

  // The page lands while slide 28 plays: it stays, with its video.
  await scrollTo(page, 28);
  await waitForLoad(page, viIds[28]);
  await page.locator('[data-shorts-slide="59"]').waitFor({ state: 'attached' });
  await page.locator('[data-shorts-skeleton]').waitFor({ state: 'detached' });
  assert.equal(await activeSlide(page), 28);
  assert.equal((await loads(page)).at(-1), viIds[28]);
  assert.equal(youtube.served.length, 1, 'one embed throughout');

  // Slide 29's video ends: the next slide comes into view and its video loads.
  await scrollTo(page, 29);
  await waitForLoad(page, viIds[30]);
  await settledAt(page, 30);
  assert.equal(await activeSlide(page), 30);

  // One slide per wheel event, whatever its size.
  await page.getByRole('link', { name: 'Open in YouTube' }).hover();
  await page.mouse.wheel(0, 1200);
  await waitForLoad(page, viIds[31]);
  await settledAt(page, 31);
  await scrollTo(page, 0);
  await waitForLoad(page, viIds[0]);
  await settledAt(page, 0);
  await page.getByRole('link', { name: 'Open in YouTube' }).hover();
  await page.mouse.wheel(0, -300);
  await page.mouse.wheel(0, 300);
  await waitForLoad(page, viIds[1]);
  assert.deepEqual((await loads(page)).slice(-3), [viIds[31], viIds[0], viIds[1]], 'the negative delta left the first slide where it was');
  assert.equal(trendingRequests().length, 2);
  const link = page.getByRole('link', { name: 'Open in YouTube' });
  assert.equal(await link.getAttribute('rel'), 'noopener noreferrer');
  assert.equal(await link.getAttribute('target'), '_blank');
});

test('"vi" and "en" keep separate seen lists; bookmarks are stored', async () => {
  const page = await newPage();
  await page.goto(`${server.baseUrl}/`);
  await openShorts(page);
  await waitForLoad(page, viIds[0]);
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  await page.getByRole('button', { name: 'Saved', exact: true }).waitFor();

  await page.locator('[data-shorts-language="en"]').click();
  await page.locator('[data-shorts-feed="en"] [data-shorts-slide="0"]').waitFor();
  await waitForLoad(page, enIds[0]);
  const stored = await page.evaluate(() => ({
    vi: JSON.parse(localStorage.getItem('zelmor-music-shorts-seen-vi')),
    en: JSON.parse(localStorage.getItem('zelmor-music-shorts-seen-en')),
    saved: JSON.parse(localStorage.getItem('zelmor-music-shorts-saved')),
  }));
  assert.deepEqual(stored, { vi: [viIds[0]], en: [enIds[0]], saved: [viIds[0]] }, 'the video seen under "vi" is still shown under "en"');
  assert.deepEqual(trendingRequests(), ['lang=vi&limit=30&offset=0', 'lang=en&limit=30&offset=0']);
  await page.screenshot({ path: path.join(screenshots, 'shorts-feed-en.png') });

  // Back to "vi": its first video was seen, so the list starts with the second.
  await page.locator('[data-shorts-language="vi"]').click();
  await page.locator('[data-shorts-feed="vi"] [data-shorts-slide="0"]').waitFor();
  await waitForLoad(page, viIds[1]);
});

test('the mute choice survives closing and reopening, not a reload; closing over a YouTube slide plays it again', async () => {
  const page = await newPage();
  // The feed restores the last list, a YouTube video, when the page loads.
  const behind = { id: 'yt-behind', title: 'Behind', artist: 'A', audioUrl: 'yt:behind-120s', durationSec: 120, source: 'youtube', youtubeId: 'behind-120s' };
  await seedStorage(page, { music_last_ctx: JSON.stringify({ type: 'playlist', id: 'custom', name: 'Playlist', tracks: [behind] }) });
  await page.goto(`${server.baseUrl}/`);
  await until(() => youtube.served.some((s) => s.id === 'behind-120s'), 'the feed\'s embed');

  await openShorts(page);
  await waitForLoad(page, viIds[0]);
  await page.getByRole('button', { name: 'Unmute' }).click();
  await until(async () => (await embedCommands(page)).some((c) => c.func === 'unMute'), 'unMute');
  await page.locator('[data-short-video-close]').click();
  await page.locator('[data-shorts-feed]').waitFor({ state: 'detached' });
  // The feed's own video is built again and played.
  await until(() => youtube.served.filter((s) => s.id === 'behind-120s').length === 2, 'the feed\'s embed again');
  await until(async () => {
    const frame = page.frames().find((f) => f.url().includes('/embed/behind-120s'));
    return frame && (await frame.evaluate(() => window.__commands.some((c) => c.func === 'playVideo')));
  }, 'playVideo in the feed\'s embed');

  await openShorts(page);
  await until(async () => (await embedCommands(page)).some((c) => c.func === 'unMute'), 'unMute in the new embed');
  assert.equal(await page.getByRole('button', { name: 'Mute', exact: true }).count(), 1);

  await page.reload();
  await openShorts(page);
  await until(async () => (await embedCommands(page)).some((c) => c.func === 'mute'), 'mute after a reload');
  assert.equal(await page.getByRole('button', { name: 'Unmute' }).count(), 1);
});
