// The touch-device player in the shipped export, on an emulated phone
// (390 × 844, touch, an Android user agent): the loopback content host, the
// YouTube embed stand-in behind YouTube's regular host, the community
// stand-in and the Firebase Auth emulator. Lists are played as a user plays
// them: a community channel's "Play all" in the library drawer.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { COMMUNITY_ORIGIN, browserSuite, catalogFile, chromiumArgs, routeOrigin, screenshots, seedStorage, serveExport, startAll, until } from './harness.mjs';
import { clearAccounts, emulatorIdToken, landingFragment, routeAuthToEmulator } from './auth-emulator.mjs';
import { startCommunityService } from '../../tests/fakes/community-service.mjs';
import { startContentHost } from '../../tests/fakes/content-host.mjs';
import { startYouTubeEmbedHost } from '../../tests/fakes/youtube-embed-host.mjs';

const YOUTUBE_ORIGIN = 'https://www.youtube.com';
const FACEBOOK_ORIGIN = 'https://www.facebook.com';
const ANDROID_UA =
  'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0.0.0 Mobile Safari/537.36';
const phoneChromiumArgs = chromiumArgs.filter((arg) => !arg.startsWith('--autoplay-policy='));

let server;
let host;
let community;
let youtube;

// Community channels whose tracks the tests play as lists.
const CLIPS = '0a1b2c3d-0000-4000-8000-00000000b001';
const HUNDRED = '0a1b2c3d-0000-4000-8000-00000000b002';
const PAIR = '0a1b2c3d-0000-4000-8000-00000000b003';
const FACEBOOK = '0a1b2c3d-0000-4000-8000-00000000b004';
const HELD = '0a1b2c3d-0000-4000-8000-00000000b005';

// The browser's own autoplay policy, as on a phone: nothing sounds before the user's first tap.
const suite = browserSuite(
  async () =>
    ([server, host, community, youtube] = await startAll([
      serveExport(),
      startContentHost(),
      startCommunityService(),
      startYouTubeEmbedHost({ anyOrigin: true }),
    ])),
  { args: phoneChromiumArgs, prepare },
);

/** The community channels whose tracks the tests play as lists. */
function prepare() {
  community.state.channels.push(
    ...[
      { id: CLIPS, name: 'Clips', tracks: [track('a1', 'short.wav'), ytTrack('clip-1s', 1), track('a2'), track('a3'), track('a4')] },
      { id: HUNDRED, name: 'Hundred', tracks: Array.from({ length: 100 }, (_, i) => track(`g${i}`)) },
      { id: PAIR, name: 'Pair', tracks: [track('m1', 'short.wav'), track('m2', 'short.wav')] },
      { id: FACEBOOK, name: 'Facebook', tracks: [{ ...track('f1'), audioUrl: 'fb:12345' }] },
      { id: HELD, name: 'Held', tracks: [track('h0', 'short.wav'), ...Array.from({ length: 6 }, (_, i) => track(`h${i + 1}`))] },
    ].map((channel) => ({ description: '', accent: '#0f766e', ownerId: 'someone', ...channel })),
  );
}

/** A track on the content host under an address of its own. */
const track = (id, file = 'three-minutes.wav', extra = {}) => ({
  id,
  title: `Song ${id}`,
  artist: 'Loopback',
  audioUrl: `${host.baseUrl}/copy/${id}/${file}`,
  durationSec: 0,
  source: 'jamendo',
  ...extra,
});
const ytTrack = (videoId, durationSec) => ({ ...track(videoId), audioUrl: `yt:${videoId}`, durationSec, source: 'youtube' });

function catalog(slug, count, file) {
  const tracks = Array.from({ length: count }, (_, i) => ({ ...track(`${slug}-${i}`, file), coverUrl: null }));
  return catalogFile(slug, tracks);
}

/**
 * A catalog whose tracks play the given files, in that order: the stored
 * shuffle bag of its slug hands them out as listed. Answers the catalog, the
 * storage that seeds the bag, and the ids in order.
 */
function orderedCatalog(slug, files) {
  const ids = files.map((_, i) => `${slug}-${i}`);
  const tracks = files.map((file, i) => ({ ...track(ids[i], file), coverUrl: null }));
  return {
    catalog: catalogFile(slug, tracks),
    storage: { [`mq_${slug}`]: JSON.stringify(ids) },
    ids,
  };
}

/**
 * A fresh phone page with the stand-ins routed in, the player's state reader,
 * and the media session's handlers kept where the test can call them.
 */
async function phonePage({ catalogs = {}, storage = {}, touch = true } = {}) {
  const context = await suite.browser.newContext(
    touch
      ? { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true, userAgent: ANDROID_UA }
      : { viewport: { width: 1280, height: 800 } },
  );
  await routeAuthToEmulator(context);
  await routeOrigin(context, COMMUNITY_ORIGIN, community.baseUrl);
  await routeOrigin(context, YOUTUBE_ORIGIN, youtube.baseUrl);
  await context.route(`${FACEBOOK_ORIGIN}/**`, (route) =>
    route.fulfill({ contentType: 'text/html', body: '<!doctype html><body style="background:#234"></body>' }),
  );
  await context.route('**/data/music/*.json', (route) => {
    const body = catalogs[path.basename(new URL(route.request().url()).pathname, '.json')];
    return body ? route.fulfill({ contentType: 'application/json', body: JSON.stringify(body) }) : route.fulfill({ status: 404, body: '' });
  });
  await seedStorage(context, storage);
  await context.addInitScript(() => {
    if (window.top !== window) return;
    window.__PAVIX_TEST_FEED__ = (api) => {
      window.__feed = api;
    };
    // The sign-in landing page serves the desktop shell only.
    if (location.pathname === '/desktop-auth') window.__PAVIX_DESKTOP__ = true;
    window.__session = {};
    const session = navigator.mediaSession;
    if (session) {
      const set = session.setActionHandler.bind(session);
      session.setActionHandler = (action, handler) => {
        window.__session[action] = handler;
        set(action, handler);
      };
    }
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  return { context, page, errors };
}

/**
 * A fresh phone page on the default channel, its tracks playing `files` in
 * that order, once the first track's source is loaded. Answers the page and
 * the tracks' ids in order.
 */
async function channelPage(files) {
  const { catalog: music, storage, ids } = orderedCatalog('background-music', files);
  const opened = await phonePage({ catalogs: { 'background-music': music }, storage });
  await opened.page.goto(`${server.baseUrl}/`);
  await waitState(opened.page, () => window.__feed?.audio.readyState >= 1);
  return { ...opened, ids };
}

// The tests of played lists share one page, which opens on the default
// channel. The Clips channel's own feed, shown when its row is picked, opens
// on an audio track.
let listPage;
async function sharedListPage() {
  if (!listPage) {
    listPage = await phonePage({
      catalogs: { 'background-music': catalog('background-music', 10) },
      storage: { music_shuffle: 'false', [`mq_${CLIPS}`]: JSON.stringify(['a2', 'a3', 'a4', 'a1', 'clip-1s']) },
    });
    await listPage.page.goto(`${server.baseUrl}/`);
    await listPage.page.waitForFunction(() => window.__feed);
  }
  return listPage;
}

const state = (page) => page.evaluate(() => window.__feed.state());
const audioInfo = (page) =>
  page.evaluate(() => {
    const a = window.__feed.audio;
    return { src: a.src, paused: a.paused, loop: a.loop, volume: a.volume, time: a.currentTime, readyState: a.readyState };
  });
const waitState = (page, predicate, arg) => page.waitForFunction(predicate, arg, { timeout: 20_000 });
const activeSlide = (page) => page.locator('[data-slide-index][data-active="true"]');
/** A user's scroll of the feed to a slide, once the player's own scroll has settled. */
async function scrollTo(page, index) {
  await waitState(page, () => !window.__feed.state().programmatic);
  await page.evaluate((i) => {
    const scroller = document.querySelector('[data-feed-scroller]');
    scroller.scrollTo({ top: i * scroller.clientHeight, behavior: 'instant' });
  }, index);
}
/** Whether the element plays the given track's address. */
const waitPlaying = (page, id) =>
  waitState(page, (trackId) => window.__feed.state().currentSource.includes(`/copy/${trackId}/`) && !window.__feed.audio.paused, id);
/** The scroller's offset, and whether it rests on a slide's top. */
const scrollerAt = (page) =>
  page.evaluate(() => {
    const { scrollTop, clientHeight } = document.querySelector('[data-feed-scroller]');
    return { scrollTop, slide: scrollTop / clientHeight };
  });
/** The library drawer, opened by the active slide's menu button, on its Channel tab. */
async function channelTab(page) {
  await activeSlide(page).locator('[data-touch-menu]').tap();
  await page.locator('[data-library-sidebar] [data-tab="channels"]').tap();
  await page.locator('[data-tab-view="channels"]').waitFor();
}
/** A tap on a channel's row in the drawer's Channel tab: the feed switches to it and its track list opens. */
async function pickChannel(page, key) {
  await channelTab(page);
  await page.locator(`[data-channel-row="${key}"] [data-channel-head]`).tap();
}
/** Plays a community channel's tracks as a list by its "Play all"; the drawer closes. */
async function playAll(page, channelId, firstId) {
  await pickChannel(page, channelId);
  await page.locator(`[data-channel-row="${channelId}"] [data-play-all]`).tap();
  await waitState(page, (id) => window.__feed.state().selectedChannelSlug === 'playlist' && window.__feed.state().slideIds[0] === id, firstId);
}
const youtubeCommands = async (page) => {
  const frame = page.frames().find((f) => f.url().startsWith(`${YOUTUBE_ORIGIN}/embed/`));
  return frame ? frame.evaluate(() => window.__commands.map((c) => c.func ?? c.event)) : [];
};

test('touch devices get the touch player, which stays silent until the disc is tapped', async () => {
  const desktop = await phonePage({ touch: false, catalogs: { 'background-music': catalog('background-music', 10) } });
  await desktop.page.goto(`${server.baseUrl}/`);
  await desktop.page.locator('[data-player="desktop"] [data-desktop-player]').waitFor();
  assert.equal(await desktop.page.locator('[data-mobile-player]').count(), 0);
  await desktop.context.close();

  const { context, page, errors } = await phonePage({ catalogs: { 'background-music': catalog('background-music', 10) } });
  await page.goto(`${server.baseUrl}/`);
  await page.locator('[data-player="mobile"] [data-mobile-player]').waitFor();
  assert.equal(await page.locator('[data-desktop-player]').count(), 0);
  await waitState(page, () => window.__feed?.audio.readyState >= 1);
  const before = await audioInfo(page);
  assert.match(before.src, /\/copy\/background-music-\d+\/three-minutes\.wav$/);
  assert.equal(before.paused, true);
  assert.equal((await state(page)).slideIds.length, 8, 'a channel starts with 8 slides');
  assert.equal(await page.locator('[data-unmute-pill], [data-testid="unmute-pill"]').count(), 0);

  await activeSlide(page).locator('[data-vinyl-button]').tap();
  await waitState(page, () => !window.__feed.audio.paused && window.__feed.audio.currentTime > 0);
  assert.equal((await state(page)).isPlaying, true);
  await page.screenshot({ path: path.join(screenshots, 'touch-audio-slide.png') });
  assert.deepEqual(errors, []);
  await context.close();
});

test('the next source is set inside "ended"; a hidden page keeps advancing and is realigned when shown', async () => {
  const { context, page, errors } = await phonePage({ catalogs: { 'background-music': catalog('background-music', 30, 'short.wav') } });
  await page.goto(`${server.baseUrl}/`);
  await waitState(page, () => window.__feed?.audio.readyState >= 1);
  // A listener added after the player's sees the next source already set.
  await page.evaluate(() => {
    window.__ends = [];
    const a = window.__feed.audio;
    a.addEventListener('ended', () => window.__ends.push({ src: a.src, active: window.__feed.state().activeIndex }));
  });
  await activeSlide(page).locator('[data-vinyl-button]').tap();
  await waitState(page, () => window.__ends.length >= 2);
  const ends = await page.evaluate(() => window.__ends);
  const ids = (await state(page)).slideIds;
  for (const end of ends.slice(0, 2)) assert.ok(end.src.includes(`/copy/${ids[end.active]}/`), `ended already holds the next source: ${JSON.stringify(end)}`);

  // Hidden: no visibility, no animation frames. The feed goes on.
  await page.evaluate(() => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    window.requestAnimationFrame = () => 0;
    document.dispatchEvent(new Event('visibilitychange'));
  });
  const hiddenAt = (await state(page)).activeIndex;
  await waitState(page, (from) => window.__feed.state().activeIndex >= from + 3, hiddenAt);
  // The lock screen's "next" moves the feed without scrolling it; shown
  // again, the scroller goes to the slide that plays.
  const { moved, shown } = await page.evaluate(() => {
    window.__session.nexttrack();
    const moved = window.__feed.state();
    delete document.visibilityState;
    delete document.hidden;
    document.dispatchEvent(new Event('visibilitychange'));
    return { moved, shown: window.__feed.state() };
  });
  assert.notEqual(moved.scrollTop, moved.activeIndex * moved.slideHeight);
  assert.equal(shown.activeIndex, moved.activeIndex);
  assert.ok(Math.abs(shown.scrollTop - shown.activeIndex * shown.slideHeight) <= 10, JSON.stringify(shown));
  assert.ok(shown.slideIds.length > 8, 'the channel grew on the way');
  assert.deepEqual(errors, []);
  await context.close();
});

test('Media Session next and previous on a page in view move the screen to the slide that plays; the end of the hold keeps it', async () => {
  const { context, page, errors, ids } = await channelPage(Array(6).fill('three-minutes.wav'));
  await activeSlide(page).locator('[data-vinyl-button]').tap();
  await waitPlaying(page, ids[0]);
  await waitState(page, () => !window.__feed.state().programmatic);

  for (const [action, index] of [['nexttrack', 1], ['nexttrack', 2], ['previoustrack', 1]]) {
    const moved = await page.evaluate((name) => {
      window.__session[name]();
      return window.__feed.state();
    }, action);
    assert.equal(moved.activeIndex, index, action);
    assert.equal(moved.scrollTop, index * moved.slideHeight, `${action}: the screen moves with the sound`);
    assert.equal(moved.programmatic, true, `${action}: the player's own scroll, held`);
    await waitPlaying(page, ids[index]);
    // The hold ends with the scroller on the slide that plays: a scroll read now keeps it.
    await waitState(page, () => !window.__feed.state().programmatic);
    assert.equal((await state(page)).activeIndex, index, `${action}: after the hold`);
    assert.equal((await scrollerAt(page)).slide, index);
    await waitPlaying(page, ids[index]);
  }
  await activeSlide(page).locator(`[data-touch-slide="${ids[1]}"]`).waitFor();
  assert.deepEqual(errors, []);
  await context.close();
});

test("a next pressed while the player holds its own scroll after a track's end stands when the hold ends", async () => {
  const { context, page, errors, ids } = await channelPage(['short.wav', ...Array(5).fill('three-minutes.wav')]);
  // Heard after the player's own handler of the first end, which has moved
  // the feed to slide 1 and holds scrolling: the lock screen's "next".
  await page.evaluate(() => {
    const audio = window.__feed.audio;
    const onEnded = () => {
      audio.removeEventListener('ended', onEnded);
      const ended = window.__feed.state();
      window.__session.nexttrack();
      window.__pressed = { ended, next: window.__feed.state() };
    };
    audio.addEventListener('ended', onEnded);
  });
  await activeSlide(page).locator('[data-vinyl-button]').tap();
  await waitState(page, () => window.__pressed !== undefined);
  const { ended, next } = await page.evaluate(() => window.__pressed);
  assert.equal(ended.activeIndex, 1);
  assert.equal(ended.programmatic, true, 'the next came while the player held its scroll');
  assert.equal(next.activeIndex, 2);
  await waitState(page, () => !window.__feed.state().programmatic);
  const after = await state(page);
  assert.equal(after.activeIndex, 2, 'the end of the hold keeps the next');
  assert.equal(after.scrollTop, 2 * after.slideHeight);
  await waitPlaying(page, ids[2]);
  assert.deepEqual(errors, []);
  await context.close();
});

test("a user's scroll in the last moment of a track keeps the user's slide and plays its track", async () => {
  const { context, page, errors, ids } = await channelPage(['short.wav', ...Array(5).fill('three-minutes.wav')]);
  // The user's swipe to slide 3 is read just before the first track's end
  // is handled, and before the page has drawn the new slide: the order a
  // busy phone gives a swipe in a track's last moment. A listener of the
  // capture phase runs before the player's own handler of "ended".
  await page.evaluate(() => {
    const audio = window.__feed.audio;
    const onEnded = () => {
      audio.removeEventListener('ended', onEnded, true);
      const scroller = document.querySelector('[data-feed-scroller]');
      scroller.scrollTo({ top: 3 * scroller.clientHeight, behavior: 'instant' });
      scroller.dispatchEvent(new Event('scroll'));
      window.__swiped = window.__feed.state();
    };
    audio.addEventListener('ended', onEnded, true);
  });
  await activeSlide(page).locator('[data-vinyl-button]').tap();
  await waitState(page, () => window.__swiped !== undefined);
  assert.equal((await page.evaluate(() => window.__swiped)).activeIndex, 3, "the swipe was read before the end's handler");
  await waitPlaying(page, ids[3]);
  await waitState(page, () => !window.__feed.state().programmatic);
  const after = await state(page);
  assert.equal(after.activeIndex, 3);
  assert.equal(after.scrollTop, 3 * after.slideHeight);
  await page.locator('[data-slide-index="3"][data-active="true"]').waitFor();
  assert.deepEqual(errors, []);
  await context.close();
});

test('a stream that stalls: within 20 s its slide says so with still bars, the next track plays, a scroll back asks again', async () => {
  const stallPath = '/stall/touch-s1/big.wav';
  const { catalog: music, storage, ids } = orderedCatalog('background-music', ['big.wav', 'a.wav', 'b.wav']);
  music.tracks[0].audioUrl = `${host.baseUrl}${stallPath}`;
  host.resetCounts();
  const { context, page, errors } = await phonePage({ catalogs: { 'background-music': music }, storage });
  await page.goto(`${server.baseUrl}/`);
  await waitState(page, () => window.__feed?.state().currentSource.includes('/stall/'));
  const slide = page.locator('[data-slide-index="0"]');
  const tapped = Date.now();
  await slide.locator('[data-vinyl-button]').tap();
  await slide.locator('[data-load-failed]').waitFor({ timeout: 20_000 });
  assert.ok(Date.now() - tapped < 20_000, `the failure showed ${Date.now() - tapped} ms after the tap`);
  assert.ok(host.requests(stallPath) >= 1);
  // The error rule: the next track plays while the failed slide stays in view.
  await waitPlaying(page, ids[1]);
  assert.equal((await slide.locator('[data-load-failed]').textContent()).trim(), "Couldn't load this track");
  assert.equal(await slide.locator('[data-sound-bars]').getAttribute('data-sound-bars'), 'still');
  // Still bars: every one down to its resting height once the change has run.
  await waitState(page, () =>
    [...document.querySelectorAll('[data-slide-index="0"] [data-sound-bars] span')].every((bar) => bar.getBoundingClientRect().height === 4),
  );
  await page.screenshot({ path: path.join(screenshots, 'touch-stream-stalled.png') });
  assert.equal(await slide.locator('[data-seek-bar]').count(), 0);
  assert.equal((await scrollerAt(page)).slide, 0);
  const requested = host.requests(stallPath);

  // Away and back: the track is tried anew, and its slide no longer says it failed.
  await scrollTo(page, 1);
  await scrollTo(page, 0);
  await waitState(page, () => window.__feed.state().activeIndex === 0);
  await until(() => host.requests(stallPath) > requested, 'a new request for the stalled file', 10_000);
  assert.equal(await slide.locator('[data-load-failed]').count(), 0);
  assert.equal(await slide.locator('[data-sound-bars]').getAttribute('data-sound-bars'), 'playing');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a catalog that cannot be loaded shows a message with Retry and the menu: the library opens, Retry loads the channel', async () => {
  const catalogs = {};
  const { context, page, errors } = await phonePage({ catalogs });
  await page.goto(`${server.baseUrl}/`);
  const empty = page.locator('[data-feed-empty]');
  await empty.waitFor();
  assert.equal((await empty.locator('p').textContent()).trim(), "Couldn't load any music. Check your connection and try again.");
  assert.equal((await empty.locator('[data-feed-retry]').textContent()).trim(), 'Retry');
  await page.screenshot({ path: path.join(screenshots, 'touch-empty-feed.png') });
  await page.getByTitle('Toggle language').tap();
  await empty.getByText('Không tải được nhạc. Kiểm tra kết nối rồi thử lại.').waitFor();
  assert.equal((await empty.locator('[data-feed-retry]').textContent()).trim(), 'Thử lại');
  await page.screenshot({ path: path.join(screenshots, 'touch-empty-feed-vi.png') });

  // The way to the library stays.
  await empty.locator('[data-touch-menu]').tap();
  await page.locator('[data-library-sidebar][data-shown="true"]').waitFor();
  await page.locator('[data-library-sidebar] [data-sidebar-close]').tap();
  await page.locator('[data-library-sidebar][data-shown="false"]').waitFor();

  // The catalog answers now: Retry fills the feed.
  catalogs['background-music'] = catalog('background-music', 10);
  await empty.locator('[data-feed-retry]').tap();
  await waitState(page, () => window.__feed.state().slideIds.length === 8);
  await empty.waitFor({ state: 'detached' });
  await activeSlide(page).locator('[data-vinyl-button]').waitFor();
  assert.deepEqual(errors, []);
  await context.close();
});

test('on a phone the title bar fits in both languages: every button whole, on one line, inside the screen', async () => {
  const { context, page, errors } = await phonePage({ catalogs: { 'background-music': catalog('background-music', 10) } });
  await page.goto(`${server.baseUrl}/`);
  for (const [language, upToDate, login] of [['EN', 'Up to date', 'Login'], ['VI', 'Mới nhất', 'Đăng nhập']]) {
    if ((await page.getByTitle('Toggle language').textContent()).trim() !== language) await page.getByTitle('Toggle language').tap();
    await page.locator('[data-update-button]').filter({ hasText: upToDate }).waitFor();
    await page.locator('[data-account-login]').filter({ hasText: login }).waitFor();
    const boxes = await page.evaluate(() =>
      [...document.querySelectorAll('header button')].map((button) => {
        const rect = button.getBoundingClientRect();
        const style = getComputedStyle(button);
        const line = parseFloat(style.lineHeight) || parseFloat(style.fontSize) * 1.2;
        return {
          text: button.textContent.trim() || button.title,
          left: rect.left,
          right: rect.right,
          lines: Math.round((button.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom)) / line),
          cut: button.scrollWidth > button.clientWidth,
        };
      }),
    );
    assert.ok(boxes.length >= 5, JSON.stringify(boxes));
    for (const box of boxes) {
      assert.ok(box.left >= 0 && box.right <= 390, `${language} "${box.text}" inside the screen: ${JSON.stringify(box)}`);
      assert.ok(box.lines <= 1, `${language} "${box.text}" on one line: ${JSON.stringify(box)}`);
      assert.equal(box.cut, false, `${language} "${box.text}" not cut: ${JSON.stringify(box)}`);
    }
    await page.screenshot({ path: path.join(screenshots, `touch-title-bar-${language.toLowerCase()}.png`), clip: { x: 0, y: 0, width: 390, height: 120 } });
  }
  assert.deepEqual(errors, []);
  await context.close();
});

test('YouTube slides: an audio end scrolls there and idles; the silent loop; stopVideo on leaving and no playVideo after', async () => {
  const { page, errors } = await sharedListPage();
  await playAll(page, CLIPS, 'a1');
  assert.deepEqual((await state(page)).slideIds, ['a1', 'clip-1s', 'a2', 'a3', 'a4']);
  await waitState(page, () => window.__feed.audio.readyState >= 1);
  await activeSlide(page).locator('[data-vinyl-button]').tap();

  // The audio end moves to the YouTube slide; the element idles there.
  await waitState(page, () => window.__feed.state().activeIndex === 1);
  const atVideo = await state(page);
  const idle = await audioInfo(page);
  assert.equal(atVideo.currentSource, '');
  assert.equal(idle.paused, true);
  assert.ok(!idle.src.startsWith('data:'), 'no silent loop after an audio end');
  assert.equal(atVideo.scrollTop, atVideo.slideHeight);
  assert.equal(await page.locator('[data-touch-youtube-layer="shown"]').count(), 1);
  const served = youtube.served.at(-1);
  assert.equal(served.id, 'clip-1s');
  assert.match(served.query, /origin=https:\/\/pavix\.app$/);

  // The video plays (kick after 1.8 s) and ends; the feed moves on to audio.
  await waitState(page, () => window.__feed.state().activeIndex === 2 && !window.__feed.audio.paused);
  assert.ok((await youtubeCommands(page)).includes('playVideo'));

  // A user's scroll back onto the video starts the silent loop.
  await scrollTo(page, 1);
  await waitState(page, () => window.__feed.state().currentSource === 'silent' && !window.__feed.audio.paused);
  const silent = await audioInfo(page);
  assert.match(silent.src, /^data:audio\/mpeg;base64,/);
  assert.equal(silent.loop, true);
  assert.equal(silent.volume, 0);
  await page.locator('[data-touch-youtube-layer="shown"]').waitFor();
  await page.screenshot({ path: path.join(screenshots, 'touch-youtube-slide.png') });

  // Back to audio: stopVideo; later swipes on audio slides post no playVideo.
  await scrollTo(page, 2);
  await waitState(page, () => window.__feed.state().activeIndex === 2);
  await until(async () => (await youtubeCommands(page)).at(-1) === 'stopVideo', 'stopVideo');
  const afterStop = (await youtubeCommands(page)).length;
  await scrollTo(page, 3);
  await waitState(page, () => window.__feed.state().activeIndex === 3 && !window.__feed.audio.paused);
  await scrollTo(page, 4);
  await waitState(page, () => window.__feed.state().activeIndex === 4 && !window.__feed.audio.paused);
  const later = (await youtubeCommands(page)).slice(afterStop);
  assert.ok(!later.includes('playVideo'), `no playVideo after leaving: ${later}`);
  assert.deepEqual(errors, []);
});

test('lists grow by five up to their end; the last end stops; a replayed list track comes from memory; Facebook is muted', async () => {
  const { page, errors } = await sharedListPage();
  await playAll(page, HUNDRED, 'g0');
  await waitState(page, () => window.__feed.state().slideIds.length === 30);
  for (let count = 30; count < 100; count += 5) {
    await scrollTo(page, count - 3);
    await waitState(page, (n) => window.__feed.state().slideIds.length === n + 5, count);
  }
  await scrollTo(page, 99);
  await waitState(page, () => window.__feed.state().activeIndex === 99);
  assert.equal((await state(page)).slideIds.length, 100);

  // Two short tracks: after the last one nothing more plays, no wrap.
  await playAll(page, PAIR, 'm1');
  await waitState(page, () => window.__feed.audio.readyState >= 1);
  // After an earlier tap in this page the list starts by itself.
  if (!(await state(page)).userActivated) await activeSlide(page).locator('[data-vinyl-button]').tap();
  await waitState(page, () => window.__feed.state().activeIndex === 1 && window.__feed.audio.ended);
  await waitState(page, () => !window.__feed.state().isPlaying);
  assert.equal((await state(page)).activeIndex, 1);

  // Played again: m1 now comes from memory, with no new request.
  await waitState(page, () => window.__feed.inMemory('m1'));
  const requests = host.requests('/copy/m1/short.wav');
  await scrollTo(page, 0);
  await waitState(page, () => window.__feed.audio.src.startsWith('blob:') && !window.__feed.audio.paused);
  assert.equal(host.requests('/copy/m1/short.wav'), requests);

  // A Facebook slide always starts muted.
  await playAll(page, FACEBOOK, 'f1');
  const address = await page.locator('[data-touch-facebook-layer] iframe').getAttribute('src');
  assert.ok(address.startsWith(`${FACEBOOK_ORIGIN}/plugins/video.php?href=`), address);
  assert.ok(address.endsWith('&show_text=false&autoplay=1&muted=1&loop=0'), address);
  assert.deepEqual(errors, []);
});

test('a user\'s scroll made while the player holds scrolling after a track\'s end is taken up when the hold ends', async () => {
  const { page, errors } = await sharedListPage();
  // Right after the player's own handler of the first track's end has moved
  // the list to slide 1, and while it holds scrolling, the user scrolls to 4.
  await page.evaluate(() => {
    const audio = window.__feed.audio;
    const onEnded = () => {
      const moved = window.__feed.state();
      if (moved.selectedChannelSlug !== 'playlist' || moved.slideIds[0] !== 'h0') return;
      audio.removeEventListener('ended', onEnded);
      window.__heldAt = moved;
      const scroller = document.querySelector('[data-feed-scroller]');
      scroller.scrollTo({ top: 4 * scroller.clientHeight, behavior: 'instant' });
    };
    audio.addEventListener('ended', onEnded);
  });
  await playAll(page, HELD, 'h0');
  if (!(await state(page)).userActivated) await activeSlide(page).locator('[data-vinyl-button]').tap();
  await waitState(page, () => window.__heldAt !== undefined);
  const held = await page.evaluate(() => window.__heldAt);
  assert.equal(held.activeIndex, 1);
  assert.equal(held.programmatic, true, 'the scroll came while the player held scrolling');
  // Slide 1 plays for three minutes: only the scroll can move the feed to 4.
  await waitState(page, () => window.__feed.state().activeIndex === 4 && window.__feed.state().currentSource.includes('/copy/h4/') && !window.__feed.audio.paused);
  await page.locator('[data-slide-index="4"][data-active="true"]').waitFor();
  assert.deepEqual(errors, []);
});

test('the sign-in switch: once per sign-in, not while a list plays, silent until a tap', async () => {
  await clearAccounts();
  community.clearLog();
  const claims = { sub: 'google-touch', email: 'touch@example.com', name: 'Touch User' };
  const { localId } = await emulatorIdToken(claims);
  community.state.playlists.set(localId, [
    { id: 'pl-road', name: 'Road Trip', tracks: [track('r1'), track('r2')] },
    { id: 'pl-gym', name: 'Gym', tracks: [track('y1')] },
  ]);
  const catalogs = { 'background-music': catalog('background-music', 10) };

  // Signed in on a fresh page, which starts on the default channel.
  const { context, page, errors } = await phonePage({ catalogs });
  await page.goto(`${server.baseUrl}/desktop-auth#${landingFragment(claims)}`);
  await page.waitForURL((url) => url.pathname === '/');
  await waitState(page, () => window.__feed?.state().selectedChannelSlug === 'playlist');
  assert.deepEqual((await state(page)).slideIds, ['r1', 'r2']);
  assert.equal((await activeSlide(page).locator('[data-channel-chip]').textContent()).trim(), 'Road Trip');
  await waitState(page, () => window.__feed.audio.readyState >= 1);
  assert.equal((await audioInfo(page)).paused, true, 'nothing sounds before a tap');

  // Another channel, then a reload of the playlists: no second switch.
  await pickChannel(page, 'background-music');
  await waitState(page, () => window.__feed.state().slideIds[0]?.startsWith('background-music'));
  const reloaded = page.waitForResponse((r) => r.url() === `${COMMUNITY_ORIGIN}/api/music/playlists`);
  await page.evaluate(() => window.dispatchEvent(new Event('music-playlists-updated')));
  await reloaded;
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
  assert.equal((await state(page)).selectedChannelSlug, 'background-music');

  // A list playing at the next sign-in keeps playing: the channel's tracks, by
  // "Play all" in its track list, still open in the drawer.
  await page.locator('[data-channel-row="background-music"] [data-play-all]').tap();
  await waitState(page, () => window.__feed.state().selectedChannelSlug === 'playlist');
  const played = (await state(page)).slideIds;
  assert.equal(played.length, 10);
  const loaded = page.waitForResponse((r) => r.url() === `${COMMUNITY_ORIGIN}/api/music/playlists`);
  await page.goto(`${server.baseUrl}/desktop-auth#${landingFragment(claims)}`);
  await page.waitForURL((url) => url.pathname === '/');
  // The new page's feed hands the test its state once it is mounted, which on a slow machine
  // can come after the playlists' answer.
  await waitState(page, () => window.__feed);
  await loaded;
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
  assert.deepEqual((await state(page)).slideIds, played);
  assert.equal((await state(page)).selectedChannelSlug, 'playlist');
  assert.deepEqual(errors, []);
  await context.close();
});
