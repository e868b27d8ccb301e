// The desktop feed player in headless Chromium, against the built export
// served by the shell's own server. Catalog requests of the page are answered
// with small fixture catalogs whose audio lives on the loopback content host,
// community channels by the community service's stand-in. Channels and lists
// reach the feed through the library sidebar's Channel tab or the feed's own
// restore of the last list; the feed moves by a user's scroll or by the end of
// the active track. The player's test hook is only read.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { COMMUNITY_ORIGIN, audioCache, browserSuite, catalogFile, routeOrigin, screenshots, seedStorage, serveExport, startAll, until } from './harness.mjs';
import { startCommunityService } from '../../tests/fakes/community-service.mjs';
import { startContentHost } from '../../tests/fakes/content-host.mjs';

let host;
let server;
let community;
const suite = browserSuite(
  async () => ([host, server, community] = await startAll([startContentHost(), serveExport(), startCommunityService()])),
  { persistent: true, prepare: () => routeOrigin(suite.context, COMMUNITY_ORIGIN, community.baseUrl) },
);

/** A catalog track on the content host; `file` names one of its generated files. */
function catalogTrack(id, fields = {}, file = 'three-minutes.wav') {
  return {
    id,
    title: `Song ${id}`,
    artist: 'Loopback',
    audioUrl: `${host.baseUrl}/audio/${file}`,
    coverUrl: null,
    durationSec: 180,
    source: 'jamendo',
    ...fields,
  };
}

function catalog(slug, count, firstId) {
  const tracks = Array.from({ length: count }, (_, i) => catalogTrack(String(firstId + i)));
  return catalogFile(slug, tracks);
}

const defaultCatalogs = () => ({
  'background-music': catalog('background-music', 40, 1000),
  'nhac-en-chill': catalog('nhac-en-chill', 20, 2000),
  'rap-tiktok': catalog('rap-tiktok', 20, 3000),
});

/**
 * Channels made on this device, as the Create Channel dialog stores them:
 * each is listed in the Channel tab and its key names its catalog file.
 */
const userChannels = (...keys) =>
  JSON.stringify(keys.map((id, i) => ({ id, name: `Channel ${id}`, label: id, accent: '#2563eb', createdAt: 1_700_000_000_000 - i })));

/**
 * A fresh page on "/" with the given storage, catalogs and per-slug answer
 * delays; `holds` maps a slug to another whose answer it waits for. Requests
 * for catalogs are counted per slug.
 */
async function openFeed({ storage = {}, catalogs = defaultCatalogs(), delays = {}, holds = {}, viewport } = {}) {
  const page = await suite.context.newPage();
  if (viewport) await page.setViewportSize(viewport);
  const requests = {};
  // Catalog answers handed to the page, per slug, and those waiting for one.
  const answered = {};
  const waiting = [];
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.route('**/data/music/*.json', async (route) => {
    const slug = path.basename(new URL(route.request().url()).pathname, '.json');
    requests[slug] = (requests[slug] ?? 0) + 1;
    if (delays[slug]) await new Promise((resolve) => setTimeout(resolve, delays[slug]));
    if (holds[slug] && !answered[holds[slug]]) await new Promise((resolve) => waiting.push({ slug: holds[slug], resolve }));
    const body = catalogs[slug];
    await (body
      ? route.fulfill({ contentType: 'application/json', body: JSON.stringify(body) })
      : route.fulfill({ status: 404, body: '' }));
    answered[slug] = (answered[slug] ?? 0) + 1;
    for (const waiter of waiting.filter((w) => w.slug === slug)) waiter.resolve();
  });
  await seedStorage(page, storage);
  await page.addInitScript(() => {
    window.__PAVIX_TEST_FEED__ = (api) => {
      window.__feed = api;
    };
  });
  await page.goto(`${server.baseUrl}/`);
  await page.waitForFunction(() => window.__feed !== undefined, undefined, { timeout: 30_000 });
  return { page, requests, answered, errors };
}

const feedState = (page) => page.evaluate(() => window.__feed.state());
const slideCount = (page) => page.locator('[data-slide-index]').count();

async function waitSlides(page, count) {
  await page.waitForFunction((n) => document.querySelectorAll('[data-slide-index]').length === n, count, { timeout: 30_000 });
}

/** Two animation frames: what React had to do for the last change is committed and its effects have run. */
const settle = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

/** Waits until no switch or jump keeps the observer from choosing the active slide. */
async function waitObserverFree(page) {
  await page.waitForFunction(() => window.__feed.state().observerSuppressed === false, undefined, { timeout: 20_000 });
}

async function waitActive(page, index) {
  await page.waitForFunction((i) => window.__feed.state().activeIndex === i, index, { timeout: 20_000 });
}

/** Moves the feed as a user's scroll would: the observer picks the slide. */
async function scrollTo(page, index) {
  await page.evaluate((i) => {
    const scroller = document.querySelector('[data-feed-scroller]');
    scroller.scrollTop = i * scroller.clientHeight;
  }, index);
  await waitActive(page, index);
}

const activeCard = (page) => page.locator('[data-slide-index][data-active="true"]');

/**
 * Lets the active track end as a listener would: once it plays, a click at
 * the far end of its seek bar; the track's own "ended" then moves the feed.
 * The tracks here are three minutes long. A click in the moment the engine
 * is still starting the slide's track seeks the source that start replaces
 * (and the position the start sets wins): then the listener clicks again.
 */
async function endActiveTrack(page, next) {
  const card = activeCard(page);
  for (let attempt = 1; ; attempt++) {
    await card.locator('[data-elapsed]').waitFor({ timeout: 20_000 });
    await page.waitForFunction(() => window.__feed.state().audioPaused === false, undefined, { timeout: 30_000 });
    const bar = await card.locator('[data-seek-bar]').boundingBox();
    await page.mouse.click(bar.x + bar.width - 1, bar.y + bar.height / 2);
    const seeked = await page
      .waitForFunction((i) => window.__feed.state().audioTime > 170 || window.__feed.state().activeIndex === i, next, { timeout: 3_000 })
      .then(() => true, () => false);
    if (seeked) break;
    assert.ok(attempt < 5, 'a click at the end of the seek bar takes the track there');
  }
  await page.waitForFunction((i) => window.__feed.state().activeIndex === i, next, { timeout: 20_000 });
}

/** The library sidebar's Channel tab, open. */
async function channelTab(page) {
  await page.locator('[data-library-sidebar] [data-tab="channels"]').click();
  await page.locator('[data-tab-view="channels"]').waitFor();
}

/** Selects a channel by a click on its row in the Channel tab. */
async function pickChannel(page, key) {
  await channelTab(page);
  await page.locator(`[data-channel-row="${key}"] [data-channel-head]`).first().click();
}

/** Tracks of a list played by the library: ids "t1" … "tN". */
function listTracks(count) {
  return Array.from({ length: count }, (_, i) => ({
    id: `t${i + 1}`,
    title: `List ${i + 1}`,
    artist: 'Loopback',
    audioUrl: `${host.baseUrl}/audio/three-minutes.wav`,
    durationSec: 180,
    source: 'jamendo',
  }));
}

/** The tracks of a list as a catalog: the Channel tab lists them under the channel and plays them as a list. */
function listCatalog(slug, count) {
  const tracks = listTracks(count).map((track) => ({ ...track, coverUrl: null }));
  return catalogFile(slug, tracks);
}

const ROAD_TRIP = '0a1b2c3d-0000-4000-8000-00000000a001';
const TRIO = '0a1b2c3d-0000-4000-8000-00000000a002';

/** The last list as the feed stores it, to be restored when the page loads. */
const savedList = (tracks, fields = {}) => JSON.stringify({ type: 'playlist', id: 'custom', name: 'Playlist', tracks, ...fields });

describe('channel feed', () => {
  test('8 slides grow by 5 when slide 6 becomes active, by scrolling and by the end of a track', async () => {
    const { page, requests, errors } = await openFeed();
    await waitSlides(page, 8);
    assert.equal((await feedState(page)).selectedChannelSlug, 'background-music');
    await waitObserverFree(page); // the first load's own scroll to the top is done
    await scrollTo(page, 4);
    await page.locator('[data-slide-index="4"][data-active="true"]').waitFor();
    await settle(page);
    assert.equal(await slideCount(page), 8, 'slide 5 does not grow the feed');
    await scrollTo(page, 5);
    await waitSlides(page, 13);

    for (let i = 6; i <= 10; i++) await endActiveTrack(page, i);
    await waitSlides(page, 18);
    const state = await feedState(page);
    assert.ok(state.channelSlugs.every((slug) => slug === 'background-music'));
    assert.equal(new Set(state.slideIds).size, 18, 'the shuffle bag hands out each track once per cycle');
    assert.equal(requests['background-music'], 1, 'growth reads the catalog from memory');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('selecting the channel on show does nothing, even from the Shorts view', async () => {
    const { page, requests } = await openFeed();
    await waitSlides(page, 8);
    const before = await feedState(page);
    await page.locator('[data-library-sidebar] [data-mode="shorts"]').click();
    await page.locator('[data-short-video-panel="shorts"]').waitFor();
    await pickChannel(page, 'background-music');
    // The row opens on its track list, read from memory: the click has been handled.
    await page.locator('[data-channel-row="background-music"] [data-channel-track]').first().waitFor();
    await settle(page);
    assert.equal(await page.locator('[data-short-video-panel="shorts"]').count(), 1, 'the main view stays');
    assert.deepEqual((await feedState(page)).slideIds, before.slideIds);
    assert.equal(requests['background-music'], 1);

    // The close button returns to the feed, which plays again.
    assert.equal((await page.locator('[data-short-video-close]').textContent()).trim(), '✕ Close');
    await page.locator('[data-short-video-close]').click();
    await page.locator('[data-feed-scroller]').waitFor({ state: 'visible' });
    await page.waitForFunction(() => window.__feed.state().audioPaused === false, undefined, { timeout: 30_000 });
    await page.close();
  });

  for (const [slow, fast] of [['nhac-en-chill', 'rap-tiktok'], ['rap-tiktok', 'nhac-en-chill']]) {
    for (const order of ['first answers last', 'second answers last']) {
      test(`two quick selections end on the second (${slow} then ${fast}; ${order})`, async () => {
        const second = order === 'first answers last' ? fast : slow;
        const first = second === fast ? slow : fast;
        // The later answer is held until the other one has been handed over.
        const holds = order === 'first answers last' ? { [first]: second } : { [second]: first };
        const { page, answered } = await openFeed({ holds, storage: { music_user_channels: userChannels(slow, fast) } });
        await waitSlides(page, 8);
        await channelTab(page);
        await page.locator(`[data-channel-row="${first}"] [data-channel-head]`).click();
        await page.locator(`[data-channel-row="${second}"] [data-channel-head]`).click();
        await page.waitForFunction((slug) => {
          const state = window.__feed.state();
          return state.channelSlugs.length === 8 && state.channelSlugs.every((s) => s === slug);
        }, second, { timeout: 20_000 });
        // Both answers have been read, and the page has had its turn with them.
        await until(() => answered[first] === 1 && answered[second] === 1, 'both catalog answers');
        await settle(page);
        const state = await feedState(page);
        assert.equal(state.selectedChannelSlug, second);
        assert.ok(state.channelSlugs.every((s) => s === second), `slides of ${state.channelSlugs}`);
        assert.equal(await page.locator('[data-feed-loading]').count(), 0);
        assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('music_last_ctx')).slug), second);
        await page.close();
      });
    }
  }

  test('a channel whose catalog cannot be read keeps the slides on show and the observer working', async () => {
    const { page, answered } = await openFeed({ storage: { music_user_channels: userChannels('no-such-channel') } });
    await waitSlides(page, 8);
    const before = (await feedState(page)).slideIds;
    await pickChannel(page, 'no-such-channel');
    await until(() => answered['no-such-channel'] === 1, 'the failed catalog answer');
    await waitObserverFree(page);
    assert.deepEqual((await feedState(page)).slideIds, before);
    assert.equal(await page.locator('[data-feed-loading]').count(), 0);
    await scrollTo(page, 3);
    await page.close();
  });
});

describe('track lists', () => {
  test('40 tracks from index 3, shuffle off: order, stored context, growth five at a time, wrap', async () => {
    // The channel's track list in the Channel tab plays from its fourth track.
    const { page } = await openFeed({ storage: { music_shuffle: 'false' }, catalogs: { 'background-music': listCatalog('background-music', 40) } });
    await waitSlides(page, 8);
    await pickChannel(page, 'background-music');
    await page.locator('[data-channel-row="background-music"] [data-channel-track="t4"]').click();
    await page.waitForFunction(() => window.__feed.state().selectedChannelSlug === 'playlist' && window.__feed.state().slideIds[0] === 't4');
    const expected = [...Array.from({ length: 37 }, (_, i) => `t${i + 4}`), 't1', 't2', 't3'];
    let state = await feedState(page);
    assert.deepEqual(state.slideIds, expected.slice(0, 30));
    assert.equal(state.selectedChannelSlug, 'playlist');

    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('music_last_ctx')));
    assert.equal(stored.type, 'playlist');
    assert.equal(stored.id, 'custom');
    assert.equal(stored.name, 'Playlist');
    assert.deepEqual(stored.tracks.map((t) => t.id), expected);
    assert.equal((await activeCard(page).locator('[data-channel-chip]').textContent()).trim(), 'Playlist');

    await waitObserverFree(page); // the switch's scroll to the top is done
    const counts = [];
    for (let i = 1; i <= 39; i++) {
      await scrollTo(page, i);
      await settle(page); // growth due at this slide has been drawn
      counts.push(await slideCount(page));
    }
    assert.deepEqual([...new Set(counts)], [30, 35, 40], 'grows by five, twice, then stops');
    assert.equal(counts.indexOf(35), 26, 'the first growth comes when slide 28 of 30 is active');
    state = await feedState(page);
    assert.deepEqual(state.slideIds, expected);
    // The last track's end wraps to the first.
    await endActiveTrack(page, 0);
    assert.equal(await slideCount(page), 40);
    await page.close();
  });

  test('with shuffle on the chosen track stays first; a list of 3 wraps without growing', async () => {
    // Two community channels; a track or "play all" in a channel's track list plays it as a named list.
    community.state.channels.splice(0, Infinity, ...[
      { id: ROAD_TRIP, name: 'Road Trip', tracks: listTracks(40) },
      { id: TRIO, name: 'Trio', tracks: listTracks(3) },
    ].map((channel) => ({ description: '', accent: '#0f766e', ownerId: 'someone', ...channel })));
    const { page } = await openFeed({ storage: { music_user_channels: userChannels('nhac-en-chill') } });
    await waitSlides(page, 8);
    await pickChannel(page, ROAD_TRIP);
    await page.locator(`[data-channel-row="${ROAD_TRIP}"] [data-channel-track="t6"]`).click();
    await page.waitForFunction(() => window.__feed.state().selectedChannelSlug === 'playlist' && window.__feed.state().slideIds[0] === 't6');
    const state = await feedState(page);
    assert.notDeepEqual(state.slideIds.slice(1, 10), ['t7', 't8', 't9', 't10', 't11', 't12', 't13', 't14', 't15']);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('music_last_ctx')));
    assert.equal(stored.id, ROAD_TRIP);
    assert.equal(stored.name, 'Road Trip');
    assert.equal(stored.tracks[0].id, 't6');
    assert.equal(new Set(stored.tracks.map((t) => t.id)).size, 40);

    await pickChannel(page, TRIO);
    await page.locator(`[data-channel-row="${TRIO}"] [data-play-all]`).click();
    await page.waitForFunction(() => {
      const state = window.__feed.state();
      return state.selectedChannelSlug === 'playlist' && state.slideIds.length === 3 && state.slideIds[0] === 't1';
    });
    await waitObserverFree(page);
    for (const index of [1, 2, 0]) await endActiveTrack(page, index);
    assert.equal(await slideCount(page), 3);

    // After a list, a channel starts anew with 8 slides and grows at its slide 6.
    await pickChannel(page, 'nhac-en-chill');
    await page.waitForFunction(() => window.__feed.state().channelSlugs.length === 8 && window.__feed.state().channelSlugs.every((s) => s === 'nhac-en-chill'));
    await waitObserverFree(page);
    for (let i = 1; i <= 5; i++) await scrollTo(page, i);
    await waitSlides(page, 13);
    await page.close();
  });

  test('a restored list shows its name on the chips; an empty saved list falls back to background-music', async () => {
    const saved = { type: 'playlist', id: 'pl-9', name: 'Evening', tracks: listTracks(12) };
    let { page, requests } = await openFeed({ storage: { music_last_ctx: JSON.stringify(saved) } });
    await waitSlides(page, 12);
    assert.equal((await activeCard(page).locator('[data-channel-chip]').textContent()).trim(), 'Evening');
    assert.equal((await feedState(page)).selectedChannelSlug, 'playlist');
    assert.equal(requests['background-music'], undefined, 'no catalog is fetched');
    assert.equal((await page.locator('[data-up-next] > div').first().textContent()).trim(), 'Playlist');
    await page.close();

    // An empty saved list, and one whose only track is of the wrong shape.
    for (const tracks of [[], [{ id: 'bogus', title: 5, artist: 'x', audioUrl: {}, durationSec: 0, source: 'x' }]]) {
      ({ page, requests } = await openFeed({ storage: { music_last_ctx: JSON.stringify({ ...saved, name: 'P', tracks }) } }));
      await waitSlides(page, 8);
      const state = await feedState(page);
      assert.equal(state.selectedChannelSlug, 'background-music');
      assert.ok(state.channelSlugs.every((slug) => slug === 'background-music'));
      assert.equal((await activeCard(page).locator('[data-channel-chip]').textContent()).trim(), 'm/background-music');
      await page.close();
    }

    // A saved list without a name shows the playlist meta's name.
    const unnamed = { type: 'playlist', id: 'custom', tracks: listTracks(2) };
    ({ page } = await openFeed({ storage: { music_last_ctx: JSON.stringify(unnamed) } }));
    await waitSlides(page, 2);
    assert.equal((await activeCard(page).locator('[data-channel-chip]').textContent()).trim(), 'My Playlist');
    await page.close();
  });

  test('the up-next list keeps the active button in view as the feed advances', async () => {
    const { page } = await openFeed({ storage: { music_shuffle: 'false', music_last_ctx: savedList(listTracks(30)) } });
    await waitSlides(page, 30);
    assert.equal((await feedState(page)).slideIds[0], 't1');
    await waitObserverFree(page);
    for (let i = 1; i <= 12; i++) {
      await scrollTo(page, i);
      await page.locator(`[data-slide-index="${i}"][data-active="true"] [data-up-next-box]`).waitFor();
      await settle(page); // the list's own scroll has run
      const visible = await page.evaluate(() => {
        const box = document.querySelector('[data-slide-index][data-active="true"] [data-up-next-box]');
        const button = box.querySelector('[data-active="true"]');
        const b = box.getBoundingClientRect();
        const r = button.getBoundingClientRect();
        return r.top >= b.top - 1 && r.bottom <= b.bottom + 1;
      });
      assert.ok(visible, `button ${i} is in view`);
    }
    // A click on a button jumps to its slide.
    await activeCard(page).locator('[data-up-next-item="3"]').click();
    await waitActive(page, 3);
    await page.close();
  });
});

describe('actions', () => {
  test('likes: "1" after a like, kept across a reload, "0" after unliking', async () => {
    const { page } = await openFeed();
    await waitSlides(page, 8);
    const likeLabel = () => activeCard(page).locator('[data-action-label="like"]').textContent();
    assert.equal(await likeLabel(), '0');
    await activeCard(page).locator('[data-action="like"]').click();
    assert.equal(await likeLabel(), '1');
    const id = (await feedState(page)).slideIds[0];
    assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('music_liked'))), [id]);

    // Reload onto a list that holds the liked track alone: it shows 1 there too.
    await page.evaluate((list) => localStorage.setItem('music_last_ctx', list), savedList([{ ...listTracks(1)[0], id, title: 'Again' }]));
    await page.reload();
    await page.waitForFunction(() => window.__feed !== undefined);
    await waitSlides(page, 1);
    assert.equal((await feedState(page)).slideIds[0], id);
    assert.equal(await likeLabel(), '1');
    await activeCard(page).locator('[data-action="like"]').click();
    assert.equal(await likeLabel(), '0');
    assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('music_liked'))), []);
    await page.close();
  });

  test('the save sheet lists no playlists while signed out and shows a failed load with Retry, also after reopening', async () => {
    const { page } = await openFeed();
    await waitSlides(page, 8);
    await activeCard(page).locator('[data-action="save"]').click();
    const sheet = page.locator('[data-save-sheet]');
    await sheet.getByText('Save to Playlist').waitFor();
    await sheet.getByText('No playlists yet. Create one in the music library.').waitFor();
    assert.equal(await sheet.locator('[data-load-failure]').count(), 0);
    // The sheet covers the title bar; the toggle is clicked from the page.
    await page.getByTitle('Toggle language').dispatchEvent('click');
    await sheet.getByText('Lưu vào Playlist').waitFor();
    await sheet.getByText('Chưa có playlist nào. Tạo playlist trong thư viện nhạc.').waitFor();
    await page.screenshot({ path: path.join(screenshots, 'feed-save-sheet-vi.png') });
    await page.getByTitle('Toggle language').dispatchEvent('click');

    // A reload signed out fails: the failure, not an empty library, with Retry.
    await page.evaluate(() => window.dispatchEvent(new Event('music-playlists-updated')));
    await sheet.locator('[data-load-failure]').waitFor();
    assert.equal((await sheet.locator('[data-load-failure-text]').textContent()).trim(), 'Not authenticated');
    assert.equal((await sheet.locator('[data-load-retry]').textContent()).trim(), 'Retry');
    assert.equal(await sheet.getByText('No playlists yet. Create one in the music library.').count(), 0);
    // A second click on the same save button closes it; a click outside too.
    await page.mouse.click(5, 790);
    assert.equal(await sheet.count(), 0);
    await activeCard(page).locator('[data-action="save"]').click();
    assert.equal((await sheet.locator('[data-load-failure-text]').textContent()).trim(), 'Not authenticated', 'opening keeps a failed load');
    await page.close();
  });
});

describe('sharing, loading and the sidebar\'s props', () => {
  test('share always takes the active slide; without a share sheet the address goes to the clipboard', async () => {
    const { page } = await openFeed();
    await page.evaluate(() => {
      window.__shared = [];
      navigator.share = (data) => {
        window.__shared.push(data);
        return Promise.reject(new Error('dismissed')); // failures are swallowed
      };
    });
    await waitSlides(page, 8);
    const [first] = (await feedState(page)).slideIds;
    await activeCard(page).locator('[data-action="share"]').click();
    await page.locator('[data-slide-index="3"] [data-action="share"]').dispatchEvent('click');
    const shared = await page.evaluate(() => window.__shared);
    assert.deepEqual(shared, [
      { title: `Song ${first} — Loopback`, url: `${server.baseUrl}/` },
      { title: `Song ${first} — Loopback`, url: `${server.baseUrl}/` },
    ]);

    await page.evaluate(() => {
      delete navigator.share;
      Object.defineProperty(navigator, 'share', { value: undefined, configurable: true });
      window.__copied = [];
      Object.defineProperty(navigator, 'clipboard', { value: { writeText: (text) => (window.__copied.push(text), Promise.resolve()) }, configurable: true });
    });
    await activeCard(page).locator('[data-action="share"]').click();
    assert.deepEqual(await page.evaluate(() => window.__copied), [`${server.baseUrl}/`]);
    await page.close();
  });

  test('loading text while the first catalog is on its way; what the sidebar shows beside the feed', async () => {
    const { page } = await openFeed({ delays: { 'background-music': 1500 } });
    const loading = page.locator('[data-feed-loading]');
    await loading.waitFor();
    assert.equal((await loading.textContent()).trim(), 'Loading music…');
    await waitSlides(page, 8);
    assert.equal(await loading.count(), 0);

    // Pinned at the window's left edge below the 72 px title bar, shown without being opened.
    const box = await page.locator('[data-library-sidebar]').boundingBox();
    assert.deepEqual([box.x, box.y], [0, 72]);
    assert.ok(box.width > 0 && box.height > 0);

    // The one built-in channel, with its name, label and accent, marked as the one playing.
    await channelTab(page);
    assert.deepEqual(await page.locator('[data-channel-row][data-kind="builtin"]').evaluateAll((rows) => rows.map((row) => row.dataset.channelRow)), ['background-music']);
    const row = page.locator('[data-channel-row="background-music"]');
    const shown = await row.evaluate((element) => ({
      name: element.querySelector('[data-channel-name]').textContent,
      label: element.querySelector('[data-channel-subtitle]').textContent,
      accent: getComputedStyle(element.querySelector('[data-channel-badge]')).color,
      selected: element.dataset.selected,
      dot: element.querySelector('[data-selected-dot]') !== null,
    }));
    assert.deepEqual(shown, { name: 'Background Music', label: 'm/background-music', accent: 'rgb(79, 70, 229)', selected: 'true', dot: true });

    // Its track list lists the whole catalog and marks the track of the active slide.
    await row.locator('[data-channel-head]').click();
    await row.locator('[data-channel-track]').first().waitFor();
    assert.equal(await row.locator('[data-channel-track]').count(), 40);
    assert.equal(await row.locator('[data-channel-track][data-current="true"]').getAttribute('data-channel-track'), (await feedState(page)).slideIds[0]);
    // Its tracks are handed on with their six list fields only.
    await row.locator('[data-play-all]').click();
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('music_last_ctx') ?? '{}').type === 'playlist');
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('music_last_ctx')).tracks);
    assert.equal(stored.length, 40);
    assert.deepEqual(Object.keys(stored[0]).sort(), ['artist', 'audioUrl', 'durationSec', 'id', 'source', 'title']);
    await page.close();
  });
});

describe('far slides', () => {
  test('slides more than three from the active one are light placeholders of the same size, and full slides once near', async () => {
    const { page } = await openFeed({ storage: { music_shuffle: 'false', music_last_ctx: savedList(listTracks(30)) } });
    await waitSlides(page, 30);
    await waitActive(page, 0);
    const slots = () =>
      page.evaluate(() => {
        const scroller = document.querySelector('[data-feed-scroller]');
        const all = [...document.querySelectorAll('[data-slide-index]')];
        return {
          full: all.filter((slot) => slot.querySelector('[data-track-card]')).map((slot) => Number(slot.dataset.slideIndex)),
          placeholders: all.filter((slot) => slot.querySelector('[data-slide-placeholder]')).length,
          heights: [...new Set(all.map((slot) => Math.round(slot.getBoundingClientRect().height)))],
          scroller: Math.round(scroller.clientHeight),
        };
      });
    let shown = await slots();
    assert.deepEqual(shown.full, [0, 1, 2, 3]);
    assert.equal(shown.placeholders, 26);
    assert.deepEqual(shown.heights, [shown.scroller], 'every slot keeps the full height');

    // The up-next list beside the active card jumps to a slide.
    await activeCard(page).locator('[data-up-next-item="12"]').click();
    await waitActive(page, 12);
    await page.waitForFunction(() => document.querySelector('[data-slide-index="12"] [data-track-card="t13"]'));
    shown = await slots();
    assert.deepEqual(shown.full, [9, 10, 11, 12, 13, 14, 15]);
    assert.equal(shown.placeholders, 23);
    assert.equal(await page.evaluate(() => document.querySelector('[data-feed-scroller]').scrollTop), 12 * shown.scroller);

    // A user's scroll onto a placeholder makes it the active, full slide.
    await scrollTo(page, 17);
    await page.waitForFunction(() => document.querySelector('[data-slide-index="17"] [data-track-card="t18"] [data-track-title]'));
    assert.deepEqual((await slots()).full, [14, 15, 16, 17, 18, 19, 20]);
    await page.close();
  });
});

describe('a content host that refuses every file', () => {
  test('the channel goes round its distinct tracks once and rests on a still card; nothing is asked until a scroll', async () => {
    // Ten tracks, none of which the host has: every download and every direct load fails.
    const tracks = Array.from({ length: 10 }, (_, i) => catalogTrack(String(5000 + i), {}, `refused-${i}.wav`));
    const pathOf = (id) => new URL(tracks.find((track) => track.id === id).audioUrl).pathname;
    host.resetCounts();
    const { page, errors } = await openFeed({
      catalogs: { 'background-music': { ...catalog('background-music', 0, 0), tracks, totalTracks: tracks.length } },
    });
    await waitSlides(page, 8);
    await page.waitForFunction(() => window.__feed.state().isPlaying === false, undefined, { timeout: 30_000 });
    const rested = await feedState(page);
    assert.equal(rested.slideIds.length, 8, 'failures do not grow the feed');
    assert.equal(rested.activeIndex, 0, 'one round, back on the first slide');
    for (const id of rested.slideIds) assert.ok(host.requests(pathOf(id)) >= 1, `${id} was tried`);
    const offFeed = tracks.filter((track) => !rested.slideIds.includes(track.id));
    assert.deepEqual(offFeed.map((track) => host.requests(pathOf(track.id))), [0, 0], 'no track beyond the feed was asked for');

    // The card is still: record, rings and sound bars stand; the media keys show "paused".
    const still = () =>
      page.evaluate(() => {
        const card = document.querySelector('[data-slide-index][data-active="true"]');
        const moving = [...card.querySelectorAll('[data-vinyl], [data-ambient-ring], [data-sound-bars] > span')].filter(
          (element) => getComputedStyle(element).animationName !== 'none',
        );
        return {
          bars: card.querySelector('[data-sound-bars]').getAttribute('data-sound-bars'),
          moving: moving.length,
          session: navigator.mediaSession.playbackState,
        };
      });
    assert.deepEqual(await still(), { bars: 'still', moving: 0, session: 'paused' });

    // Resting asks for nothing: the count stays flat for 20 s. The round's
    // last request may still be on its way when the rest is seen; the count
    // is taken once it has been flat for 2 s.
    let atRest = host.totalRequests();
    for (let quiet = 0, i = 0; quiet < 2000 && i < 200; i++) {
      await page.waitForTimeout(100);
      const now = host.totalRequests();
      quiet = now === atRest ? quiet + 100 : 0;
      atRest = now;
    }
    await page.waitForTimeout(20_000);
    assert.equal(host.totalRequests(), atRest, 'requests while resting');
    assert.deepEqual((await feedState(page)).slideIds, rested.slideIds);
    assert.deepEqual(await still(), { bars: 'still', moving: 0, session: 'paused' });
    await page.screenshot({ path: path.join(screenshots, 'feed-offline-rest.png') });

    // A scroll tries again: the slide scrolled to is asked for, fails and the feed rests there.
    const fourth = pathOf(rested.slideIds[3]);
    const before = host.requests(fourth);
    await scrollTo(page, 3);
    for (let i = 0; i < 200 && host.requests(fourth) === before; i++) await page.waitForTimeout(50);
    assert.ok(host.requests(fourth) > before, 'the scrolled-to track was asked for again');
    await page.waitForFunction(() => window.__feed.state().isPlaying === false, undefined, { timeout: 30_000 });
    assert.equal((await feedState(page)).activeIndex, 3);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('playback faults', () => {
  test('a download that stalls: within 20 s the card says so with still bars, the feed moves on, a scroll back asks again', async () => {
    const stallPath = '/stall/feed-s1/big.wav';
    const tracks = [
      { ...catalogTrack('7101', {}, 'big.wav'), audioUrl: `${host.baseUrl}${stallPath}`, durationSec: 30 },
      catalogTrack('7102', {}, 'a.wav'),
      catalogTrack('7103', {}, 'b.wav'),
    ];
    host.resetCounts();
    const saved = { type: 'playlist', id: 'custom', name: 'Stalls', tracks };
    const { page, errors } = await openFeed({ storage: { music_last_ctx: JSON.stringify(saved) } });
    await waitSlides(page, 3);
    const card = page.locator('[data-slide-index="0"]');
    await card.locator('[data-download-label]').waitFor({ timeout: 15_000 });
    const asked = host.firstRequestAt(stallPath);
    await card.locator('[data-load-failed]').waitFor({ timeout: 20_000 });
    assert.ok(Date.now() - asked < 20_000, `the failure showed ${Date.now() - asked} ms after the request`);
    await page.screenshot({ path: path.join(screenshots, 'feed-download-stalled.png') });
    assert.equal((await card.locator('[data-load-failed]').textContent()).trim(), "Couldn't load this track");
    assert.equal(await card.locator('[data-sound-bars]').getAttribute('data-sound-bars'), 'still');
    assert.equal(await card.locator('[data-download-label]').count(), 0);
    // The error rule: the feed moves on to the next track, which plays.
    await waitActive(page, 1);
    await page.waitForFunction(() => window.__feed.state().audioPaused === false && window.__feed.state().audioTime > 0, undefined, { timeout: 30_000 });
    assert.equal(await card.locator('[data-load-failed]').count(), 1, 'the failed card still says so');
    assert.equal(host.requests(stallPath), 1, `nothing fetched the failed track again by itself: ${host.outcomes(stallPath)} ${Date.now() - asked}`);

    // Back on the slide: the track is tried anew.
    await waitObserverFree(page);
    await scrollTo(page, 0);
    await card.locator('[data-download-label]').waitFor({ timeout: 15_000 });
    assert.equal(await card.locator('[data-load-failed]').count(), 0);
    await until(() => host.requests(stallPath) === 2, 'a new request for the stalled file', 10_000);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('broken copies in the persistent cache: each track plays from its address, the copies are replaced, after a reload they play from the cache', async () => {
    const ids = ['7201', '7202'];
    const tracks = [
      ...ids.map((id) => ({ ...catalogTrack(id, {}, 'a.wav'), audioUrl: `${host.baseUrl}/copy/broken-${id}/a.wav`, durationSec: 20 })),
      catalogTrack('7203', {}, 'b.wav'),
    ];
    const pathOf = (id) => `/copy/broken-${id}/a.wav`;
    // Garbage stored under the tracks' ids by a page of the same origin that has no player.
    const seed = await suite.context.newPage();
    await seed.goto(`${server.baseUrl}/privacy`);
    await audioCache(
      seed,
      ids.map((id) => ({ id, text: `garbage ${id} `.repeat(500), type: 'audio/mpeg' })),
    );
    await seed.close();
    host.resetCounts();
    const saved = { type: 'playlist', id: 'custom', name: 'Broken copies', tracks };
    const { page, errors } = await openFeed({ storage: { music_last_ctx: JSON.stringify(saved) } });
    const warnings = [];
    page.on('console', (message) => {
      if (message.type() === 'warning') warnings.push(message.text());
    });
    await waitSlides(page, 3);
    const goodSize = host.size('a.wav');
    for (const [index, id] of ids.entries()) {
      if (index > 0) {
        await waitObserverFree(page);
        await scrollTo(page, index);
      }
      const address = `${host.baseUrl}${pathOf(id)}`;
      await page.waitForFunction(
        (url) => {
          const state = window.__feed.state();
          return state.audioSrc === url && state.audioPaused === false && state.audioTime > 0.5;
        },
        address,
        { timeout: 30_000 },
      );
      assert.equal((await feedState(page)).activeIndex, index, 'the feed did not move on');
      // The broken copy is gone; the file fetched from the address took its place.
      await until(async () => (await audioCache(page))[id] === goodSize, `a good copy of ${id} in the cache`, 15_000);
    }
    assert.equal(await page.locator('[data-load-failed]').count(), 0, 'no track failed');
    assert.ok(!warnings.some((text) => text.startsWith('[Audio] onerror')), warnings.join('\n'));
    await page.screenshot({ path: path.join(screenshots, 'feed-broken-copy-streamed.png') });

    // After a reload the restored list plays its first track from the cache, asking the host for nothing.
    const asked = host.requests(pathOf(ids[0]));
    await page.reload();
    await page.waitForFunction(() => window.__feed !== undefined, undefined, { timeout: 30_000 });
    await page.waitForFunction(
      () => {
        const state = window.__feed.state();
        return state.audioSrc?.startsWith('blob:') && state.audioPaused === false && state.audioTime > 0.5;
      },
      undefined,
      { timeout: 30_000 },
    );
    assert.equal((await feedState(page)).slideIds[(await feedState(page)).activeIndex], ids[0]);
    assert.equal(host.requests(pathOf(ids[0])), asked);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('track card', () => {
  test('download label climbs, never past "⬇ 99%", and ends at "✓"; then −10 s, the seek bar, mute and the slider', async () => {
    const big = { ...catalogTrack('7001', {}, 'big.wav'), audioUrl: `${host.baseUrl}/throttled/big.wav`, durationSec: 30 };
    const { page } = await openFeed({ catalogs: { 'background-music': { ...catalog('background-music', 0, 0), tracks: [big], totalTracks: 1 } } });
    await page.evaluate(() => {
      window.__labels = [];
      new MutationObserver(() => {
        const label = document.querySelector('[data-active="true"] [data-download-label]');
        const text = label?.textContent;
        if (text && window.__labels.at(-1) !== text) window.__labels.push(text);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    await page.waitForFunction(() => window.__labels.includes('✓'), undefined, { timeout: 20_000 });
    await page.screenshot({ path: path.join(screenshots, 'feed-card-download.png') });
    const labels = await page.evaluate(() => window.__labels);
    assert.equal(labels.at(-1), '✓');
    assert.ok(labels.slice(0, -1).every((label) => /^⬇ \d+%$/.test(label)), `labels: ${labels}`);
    // Which steps show depends on how the chunks arrive on this machine; they
    // only climb, and never past 99 before the end.
    const percents = labels.slice(0, -1).map((label) => Number(label.slice(2, -1)));
    assert.ok(percents.every((p, i) => p <= 99 && (i === 0 || p > percents[i - 1])), `labels: ${labels}`);
    assert.ok(percents.length > 5, `several steps were shown: ${labels}`);

    const card = activeCard(page);
    await card.locator('[data-seek-bar]').waitFor();
    await page.waitForFunction(() => window.__feed.state().audioPaused === false, undefined, { timeout: 30_000 });
    // A click in the middle of the seek bar goes to half the length.
    const bar = await card.locator('[data-seek-bar]').boundingBox();
    await page.mouse.click(bar.x + bar.width / 2, bar.y + bar.height / 2);
    // Each position is read a moment after its click: what played in that
    // moment counts, up to 3 s on a busy machine.
    const played = 3;
    let time = (await feedState(page)).audioTime;
    assert.ok(time >= 14 && time <= 15 + played, `seek to ${time}`);
    const from = (await feedState(page)).audioTime;
    await card.getByTitle('-10s').click();
    time = (await feedState(page)).audioTime;
    assert.ok(time >= from - 10.5 && time <= from - 10 + played, `back from ${from} to ${time}`);
    await card.getByTitle('-10s').click();
    assert.ok((await feedState(page)).audioTime < played, 'never below 0');

    const slider = card.locator('[data-volume]');
    await slider.fill('0.5');
    assert.equal((await feedState(page)).audioVolume, 0.5);
    await card.locator('[data-mute]').click();
    assert.equal((await feedState(page)).audioVolume, 0);
    assert.equal(await slider.inputValue(), '0');
    await card.locator('[data-mute]').click();
    assert.equal((await feedState(page)).audioVolume, 0.5, 'unmute restores the remembered volume');
    await page.screenshot({ path: path.join(screenshots, 'feed-card.png') });
    await page.close();
  });

  test('the three ambient rings stay centred on the record while they pulse', async () => {
    const { page } = await openFeed();
    await waitSlides(page, 8);
    await page.waitForFunction(() => window.__feed.state().audioPaused === false, undefined, { timeout: 15_000 });
    const offsets = [];
    // Samples across the pulse: the scale changes, the centres must not.
    for (let i = 0; i < 6; i++) {
      offsets.push(
        await page.evaluate(() => {
          const card = document.querySelector('[data-slide-index][data-active="true"]');
          const centre = (element) => {
            const box = element.getBoundingClientRect();
            return [box.left + box.width / 2, box.top + box.height / 2];
          };
          const [x, y] = centre(card.querySelector('[data-vinyl]'));
          return [...card.querySelectorAll('[data-ambient-ring]')].map((ring) => {
            const [rx, ry] = centre(ring);
            return { dx: rx - x, dy: ry - y, animation: getComputedStyle(ring).animationName };
          });
        }),
      );
      await page.waitForTimeout(350);
    }
    for (const rings of offsets) {
      assert.equal(rings.length, 3);
      for (const ring of rings) {
        assert.equal(ring.animation, 'ambientPulse');
        assert.ok(Math.abs(ring.dx) <= 1 && Math.abs(ring.dy) <= 1, JSON.stringify(offsets));
      }
    }
    await page.close();
  });

  test('a track without title and artist shows the channel name and "Track " with the last 6 characters of its id', async () => {
    const untitled = catalogTrack('9876543210', { title: '', artist: '' });
    const { page } = await openFeed({ catalogs: { 'background-music': { ...catalog('background-music', 0, 0), tracks: [untitled], totalTracks: 1 } } });
    const block = activeCard(page).locator('[data-untitled]');
    await block.waitFor();
    assert.equal((await block.textContent()).trim(), 'Background MusicTrack 543210');
    assert.equal((await activeCard(page).locator('[data-up-next-item="0"]').textContent()).trim(), 'Track 43210');
    await page.screenshot({ path: path.join(screenshots, 'feed-card-untitled.png') });
    await page.close();
  });

  test('Vietnamese texts; a narrow window shows the card without the side columns', async () => {
    const { page } = await openFeed({ storage: { 'zelmor-music-language': 'vi' } });
    await waitSlides(page, 8);
    assert.equal((await activeCard(page).locator('[data-up-next] > div').first().textContent()).trim(), 'Kênh');
    await page.locator('[data-library-sidebar] [data-mode="tiktok"]').click();
    assert.equal((await page.locator('[data-short-video-close]').textContent()).trim(), '✕ Đóng');
    await page.locator('[data-short-video-close]').click();
    assert.equal(await page.locator('[data-sidebar-toggle]').getAttribute('title'), 'Ẩn sidebar');
    await page.locator('[data-sidebar-toggle]').click();
    assert.equal(await page.locator('[data-sidebar-toggle]').getAttribute('title'), 'Hiện sidebar');
    await page.setViewportSize({ width: 600, height: 800 });
    assert.equal(await activeCard(page).locator('[data-action-column]').isVisible(), false);
    await page.screenshot({ path: path.join(screenshots, 'feed-narrow-vi.png') });
    await page.close();
  });
});
