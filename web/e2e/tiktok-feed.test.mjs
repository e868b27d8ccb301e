// The TikTok video feed in the shipped export, opened from the library's
// "TikTok Music" button: channel files are fixtures, every video comes from
// the loopback content host (a short generated WebM at each item path), the
// user signs in through the Firebase Auth emulator and saves into the
// community service's stand-in.
import { beforeEach, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { COMMUNITY_ORIGIN, browserSuite, routeOrigin, screenshots, serveExport, startAll, until } from './harness.mjs';
import { clearAccounts, emulatorIdToken, landingFragment, routeAuthToEmulator } from './auth-emulator.mjs';
import { startCommunityService } from '../../tests/fakes/community-service.mjs';
import { startContentHost } from '../../tests/fakes/content-host.mjs';

const SLUGS = ['chill-loops', 'acoustic-corner', 'beat-lab', 'piano-moments', 'street-dance', 'vocal-covers'];

let server;
let host;
let community;
const suite = browserSuite(async () => ([server, host, community] = await startAll([serveExport(), startContentHost(), startCommunityService()])));

beforeEach(() => host.resetCounts());

const idOf = (series, n) => `7${String(series).padStart(3, '0')}${String(n).padStart(15, '0')}`;
const videoPath = (folder, id) => `/tiktok/${folder}/${id}.mp4`;

/** A channel file of `count` items whose videos live in `folder` on the content host ("short-" folders: 1-second videos). */
function channelFile(slug, series, count, folder = slug) {
  const items = Array.from({ length: count }, (_, i) => {
    const id = idOf(series, i + 1);
    return { id, coverUrl: null, videoUrl: `${host.baseUrl}${videoPath(folder, id)}`, hasVideo: true, caption: `${slug} clip ${i + 1}`, coverError: 'none' };
  });
  return { slug, name: slug, category: 'music', updatedAt: '2026-01-15T08:00:00.000Z', total: count, complete: 0, items };
}

/**
 * A desktop page (English texts) whose channel files answer from `files`
 * (slug -> body, or a status number). The shuffle keeps file order.
 */
async function newPage(files) {
  const context = await suite.newContext();
  await routeAuthToEmulator(context);
  await routeOrigin(context, COMMUNITY_ORIGIN, community.baseUrl);
  const requested = [];
  await context.route('**/data/channels/*.json', (route) => {
    const slug = path.basename(new URL(route.request().url()).pathname, '.json');
    requested.push(slug);
    const answer = files[slug];
    if (typeof answer === 'number' || answer === undefined) return route.fulfill({ status: answer ?? 404, body: 'no' });
    return route.fulfill({ contentType: 'application/json', body: JSON.stringify(answer) });
  });
  await context.route('**/data/music/*.json', (route) => route.fulfill({ contentType: 'application/json', body: JSON.stringify({ tracks: [] }) }));
  const page = await context.newPage();
  await page.addInitScript(() => {
    window.__PAVIX_DESKTOP__ = true;
    localStorage.setItem('zelmor-music-language', 'en');
    // Fisher-Yates with j = i every time: the feed keeps file order.
    Math.random = () => 0.999999;
    window.__playlistEvents = 0;
    window.addEventListener('music-playlists-updated', () => window.__playlistEvents++);
  });
  return { page, requested };
}

async function openFeed(page) {
  await page.locator('[data-mode="tiktok"]').click();
  await page.locator('[data-short-video-panel="tiktok"]').waitFor();
}

/** Index of the active slide, the slide holding the one video element, and the element's state. */
const feedState = (page) =>
  page.evaluate(() => {
    const videos = [...document.querySelectorAll('video[data-feed-video]')];
    const video = videos[0];
    const active = document.querySelector('[data-tiktok-slide][data-active="true"]');
    return {
      videos: videos.length,
      active: active ? Number(active.dataset.tiktokSlide) : -1,
      holder: video ? Number(video.closest('[data-tiktok-slide]')?.dataset.tiktokSlide ?? -1) : -1,
      tag: video?.dataset.testTag ?? null,
      src: video?.src ?? '',
      time: video?.currentTime ?? 0,
      ended: video?.ended ?? false,
      paused: video?.paused ?? true,
      seen: JSON.parse(localStorage.getItem('zelmor-music-tiktok-video-seen') ?? '[]'),
    };
  });

const waitForActive = (page, index) =>
  page.waitForFunction((i) => {
    const video = document.querySelector('video[data-feed-video]');
    return document.querySelector(`[data-tiktok-slide="${i}"][data-active="true"]`) && video?.closest(`[data-tiktok-slide="${i}"]`) && video.currentTime > 0;
  }, index, { timeout: 30_000 });

/** The video paths the content host was asked for. */
const videoRequests = (folder, ids) => ids.filter((id) => host.requests(videoPath(folder, id)) > 0);

test('a channel file answering 404 and one answering 500 leave the others; all failing shows "No videos"', async () => {
  const files = { 'chill-loops': 404, 'acoustic-corner': 500 };
  SLUGS.slice(2).forEach((slug, i) => (files[slug] = channelFile(slug, 300 + i, 1)));
  const { page, requested } = await newPage(files);
  await page.goto(`${server.baseUrl}/`);
  await openFeed(page);
  await page.locator('[data-tiktok-slide="3"]').waitFor();
  assert.deepEqual(requested, SLUGS, 'one file after another, in table order');
  const captions = await page.locator('[data-tiktok-caption]').allTextContents();
  assert.deepEqual(captions, SLUGS.slice(2).map((slug) => `${slug} clip 1`));

  // Opened again, the feed reads the files again: now every one fails.
  await page.locator('[data-short-video-close]').click();
  await page.locator('[data-tiktok-feed]').waitFor({ state: 'detached' });
  SLUGS.forEach((slug, i) => (files[slug] = i % 2 ? 500 : 404));
  requested.splice(0);
  await openFeed(page);
  await page.locator('[data-tiktok-empty]').waitFor();
  assert.equal((await page.locator('[data-tiktok-empty]').textContent()).trim(), 'No videos');
  assert.deepEqual(requested, SLUGS);
});

test('one video element moves from slide to slide, two videos ahead are fetched, only the user\'s scrolling marks seen, and a save reaches the playlist', async () => {
  await clearAccounts();
  const files = { 'beat-lab': channelFile('beat-lab', 103, 8) };
  const ids = files['beat-lab'].items.map((item) => item.id);
  // Slides 4 and 5 (indices 3 and 4) share one video file.
  files['beat-lab'].items[4].videoUrl = files['beat-lab'].items[3].videoUrl;
  const { page } = await newPage(files);

  const claims = { sub: 'google-tiktok', email: 'tiktok@example.com', name: 'TikTok User' };
  const { localId } = await emulatorIdToken(claims);
  community.state.playlists.set(localId, [{ id: 'pl-clips', name: 'Clips', tracks: [] }]);
  await page.goto(`${server.baseUrl}/desktop-auth#${landingFragment(claims)}`);
  await page.waitForURL((url) => url.pathname === '/');

  await openFeed(page);
  await waitForActive(page, 0);
  await page.evaluate(() => (document.querySelector('video[data-feed-video]').dataset.testTag = 'the-one'));
  await until(() => videoRequests('beat-lab', ids).length >= 3, 'the first video and the two ahead');
  // Every download has ended once the element has played for a while.
  await page.waitForFunction(() => document.querySelector('video[data-feed-video]').currentTime > 1);
  assert.deepEqual(videoRequests('beat-lab', ids), ids.slice(0, 3), 'exactly the active video and the next two');
  await page.screenshot({ path: path.join(screenshots, 'tiktok-feed.png') });

  // The arrows move the element along and mark nothing.
  await page.locator('[data-tiktok-arrow="down"]').click();
  await waitForActive(page, 1);
  await page.locator('[data-tiktok-arrow="down"]').click();
  await waitForActive(page, 2);
  let state = await feedState(page);
  assert.deepEqual([state.videos, state.holder, state.tag], [1, 2, 'the-one']);
  assert.deepEqual(state.seen, [], 'neither the first slide nor the arrows mark');
  assert.equal(host.requests(videoPath('beat-lab', ids[1])), 1, 'a prefetched video plays from memory');
  assert.match(state.src, /^blob:/);

  // The user's own scrolling from slide 3 to slide 4 marks slide 4. The
  // arrows' programmatic window (500 ms) has to pass first.
  await page.waitForTimeout(600);
  await page.evaluate(() => {
    const scroller = document.querySelector('[data-tiktok-scroller]');
    scroller.scrollTop = 3 * scroller.clientHeight;
  });
  await waitForActive(page, 3);
  state = await feedState(page);
  assert.deepEqual(state.seen, [ids[3]]);
  assert.deepEqual([state.videos, state.holder, state.tag], [1, 3, 'the-one']);

  // Slide 5 has the same video: nothing is loaded again, it plays on.
  const requestsBefore = host.requests(videoPath('beat-lab', ids[3]));
  const before = await feedState(page);
  await page.locator('[data-tiktok-arrow="down"]').click();
  await page.locator('[data-tiktok-slide="4"][data-active="true"]').waitFor();
  state = await feedState(page);
  assert.equal(state.holder, 4);
  assert.equal(state.src, before.src);
  assert.ok(state.time >= before.time, `the video went on from ${before.time} (now ${state.time})`);
  assert.equal(host.requests(videoPath('beat-lab', ids[3])), requestsBefore);

  // Save into the cloud playlist.
  await page.getByRole('button', { name: 'Save to playlist' }).click();
  const sheet = page.locator('[data-tiktok-save-sheet]');
  await sheet.locator('[data-tiktok-save-row="pl-clips"]').waitFor();
  assert.equal(await sheet.evaluate((element) => getComputedStyle(element).zIndex), '9999');
  await page.screenshot({ path: path.join(screenshots, 'tiktok-save-sheet.png') });
  await sheet.locator('[data-tiktok-save-row="pl-clips"]').click();
  await page.locator('[data-tiktok-toast]').waitFor();
  assert.equal((await page.locator('[data-tiktok-toast]').textContent()).trim(), 'Saved!');
  await sheet.waitFor({ state: 'detached' });
  const add = community.requests().find((r) => r.method === 'POST' && r.path === '/api/music/playlists/pl-clips/tracks');
  assert.deepEqual(JSON.parse(add.body).track, {
    id: ids[4],
    title: 'beat-lab clip 5',
    artist: 'Beat Lab',
    audioUrl: '',
    durationSec: 0,
    source: 'tiktok',
    thumbnailUrl: '',
    tiktokId: ids[4],
    isVideo: true,
  });
  assert.ok((await page.evaluate(() => window.__playlistEvents)) >= 1, '"music-playlists-updated" was fired');
  assert.equal(await page.locator('[data-tiktok-save="saved"]').count(), 1);
  await page.screenshot({ path: path.join(screenshots, 'tiktok-saved.png') });

  // Closed and opened again: the mark is gone, the element is the same one.
  await page.locator('[data-short-video-close]').click();
  await page.locator('[data-tiktok-feed]').waitFor({ state: 'detached' });
  await openFeed(page);
  await waitForActive(page, 0);
  assert.equal(await page.locator('[data-tiktok-save="saved"]').count(), 0);
  assert.equal((await feedState(page)).tag, 'the-one');
});

test('a video\'s end moves on without marking it seen; the last one\'s end stays there', async () => {
  const { page } = await newPage({ 'vocal-covers': channelFile('vocal-covers', 106, 3, 'short-clips') });
  await page.goto(`${server.baseUrl}/`);
  await openFeed(page);
  await waitForActive(page, 0);
  await page.locator('[data-tiktok-slide="2"][data-active="true"]').waitFor({ timeout: 30_000 });
  await page.waitForFunction(() => document.querySelector('video[data-feed-video]').ended, null, { timeout: 30_000 });
  const state = await feedState(page);
  assert.equal(state.active, 2);
  assert.equal(state.holder, 2);
  assert.deepEqual(state.seen, []);
  assert.equal(await page.locator('[data-tiktok-play-badge]').count(), 1, 'the play badge shows at the end');
});
