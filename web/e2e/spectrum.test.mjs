// The spectrum view of the desktop feed in headless Chromium, against the
// built export served by the shell's own server, with its audio from the
// loopback content host. The engine makes no AudioContext before the first
// click, so under the tests' autoplay flag a track plays with an empty strip
// until the test clicks.
//
// `recordWebAudio` records what the page does with Web Audio.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { browserSuite, screenshots, serveExport, startAll } from './harness.mjs';
import { recordWebAudio } from './web-audio-recorder.mjs';
import { startContentHost } from '../../tests/fakes/content-host.mjs';

let host;
let server;
const suite = browserSuite(async () => ([host, server] = await startAll([startContentHost(), serveExport()])), { persistent: true });

/** The hook that lets the test read the feed's state, and `list` stored as the last list played. */
function setUpPage(list) {
  window.__PAVIX_TEST_FEED__ = (api) => {
    window.__feed = api;
  };
  localStorage.setItem('music_shuffle', 'false');
  localStorage.setItem('music_last_ctx', list);
}

/**
 * The player on "/" with empty catalogs, restoring `tracks` as the last list
 * played; resolves once the first track plays from memory.
 */
async function openPlaying(tracks) {
  const page = await suite.context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  const scripts = [];
  page.on('response', (response) => {
    if (response.request().resourceType() === 'script') scripts.push(response);
  });
  await page.route('**/data/music/*.json', (route) => route.fulfill({ contentType: 'application/json', body: JSON.stringify({ tracks: [] }) }));
  await page.addInitScript(setUpPage, JSON.stringify({ type: 'playlist', id: 'custom', name: 'Playlist', tracks }));
  await page.addInitScript(recordWebAudio);
  await page.goto(`${server.baseUrl}/`);
  // The first play of a page takes its loading too: a busy machine needs longer.
  await playingFromMemory(page, tracks[0].id, 30_000);
  return { page, errors, scripts };
}

/**
 * A track of the content host; its id picks its accent (the slide theme of a
 * track without a cover). The audio cache keeps files by track id across the
 * tests of this browser, so each test has ids of its own.
 */
const track = (id, pathname) => ({ id, title: `Song ${id}`, artist: 'Loopback', audioUrl: `${host.baseUrl}${pathname}`, durationSec: 20, source: 'jamendo' });

const feed = (page) => page.evaluate(() => window.__feed.state());

/** A user's scroll to the slide after the active one; the scroll observer makes it active. */
async function scrollToNext(page) {
  await page.waitForFunction(() => window.__feed.state().observerSuppressed === false, undefined, { timeout: 20_000 });
  const next = (await feed(page)).activeIndex + 1;
  await page.evaluate((i) => {
    const scroller = document.querySelector('[data-feed-scroller]');
    scroller.scrollTop = i * scroller.clientHeight;
  }, next);
  await page.waitForFunction((i) => window.__feed.state().activeIndex === i, next, { timeout: 20_000 });
}
const active = '[data-slide-index][data-active="true"]';

async function playingFromMemory(page, id, timeout = 15_000) {
  await page.waitForFunction(
    (trackId) => {
      const state = window.__feed?.state();
      return state !== undefined && state.slideIds[state.activeIndex] === trackId && state.audioSrc.startsWith('blob:') && !state.audioPaused && state.audioTime > 0.2;
    },
    id,
    { timeout },
  );
}

/** Waits until the element's position has moved on by `seconds` from now. */
async function timeMovesOn(page, seconds = 0.5) {
  const from = (await feed(page)).audioTime;
  await page.waitForFunction((t) => window.__feed.state().audioTime > t, from + seconds, { timeout: 30_000 });
}

/** The active card's accent, as its channel chip shows it. */
const accentOf = (page) => page.locator(`${active} [data-channel-chip]`).evaluate((chip) => getComputedStyle(chip).color);

/**
 * Waits until the active card's spectrum canvas holds at least `min` clearly
 * visible pixels, and answers their mean colour and how many there were.
 */
async function spectrumPixels(page, min = 200) {
  const handle = await page.waitForFunction(
    ([selector, least]) => {
      const canvas = document.querySelector(`${selector} [data-spectrum] canvas`);
      if (!canvas || canvas.width === 0 || canvas.height === 0) return null;
      const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
      let count = 0;
      const sum = [0, 0, 0];
      for (let i = 0; i < data.length; i += 4) {
        if (data[i + 3] < 160) continue;
        count += 1;
        sum[0] += data[i];
        sum[1] += data[i + 1];
        sum[2] += data[i + 2];
      }
      return count >= least ? { count, mean: sum.map((v) => v / count) } : null;
    },
    [active, min],
    { timeout: 30_000 },
  );
  return handle.jsonValue();
}

function assertNear(mean, cssColour) {
  const [r, g, b] = cssColour.match(/\d+/g).map(Number);
  const distance = Math.hypot(mean[0] - r, mean[1] - g, mean[2] - b);
  assert.ok(distance < 24, `spectrum colour ${mean.map(Math.round)} is not near the accent ${cssColour}`);
}

/** A click that reaches only the document's listeners: the title has none of its own. */
const clickAnywhere = (page) => page.click(`${active} [data-track-title]`);

describe('spectrum view', () => {
  test('comes up with the first click over a downloaded track, without a break in the sound, in the accent', async () => {
    const { page, errors, scripts } = await openPlaying([track('first-5', '/audio/noise.wav'), track('first-1', '/audio/b.wav')]);
    try {
      // Playing from memory with no context: the strip holds the view's empty container.
      await timeMovesOn(page);
      assert.equal(await page.locator(`${active} [data-spectrum]`).count(), 1);
      assert.equal(await page.locator(`${active} [data-spectrum] canvas`).count(), 0);
      assert.equal(await page.locator(`${active} [data-sound-bars]`).count(), 0);
      assert.deepEqual(await page.evaluate(() => [window.__audio.contexts.length, window.__audio.sourceNodes]), [0, 0]);
      await page.screenshot({ path: path.join(screenshots, 'spectrum-before-click.png') });

      const before = await page.evaluate(() => ({ pauses: window.__audio.pauses, time: window.__feed.state().audioTime }));
      await clickAnywhere(page);
      await page.waitForSelector(`${active} [data-spectrum] canvas`, { timeout: 30_000 });
      await timeMovesOn(page, 1);
      const afterClick = await page.evaluate(() => ({
        pauses: window.__audio.pauses,
        paused: window.__audio.elements[0].paused,
        time: window.__audio.elements[0].currentTime,
        states: window.__audio.contexts.map((c) => c.state),
      }));
      assert.equal(afterClick.pauses, before.pauses, 'the element paused across the click');
      assert.equal(afterClick.paused, false);
      assert.ok(afterClick.time > before.time + 1);
      assert.deepEqual(afterClick.states, ['running']);

      // The canvas fills the strip and draws in the slide's accent.
      const strip = await page.locator(`${active} [data-spectrum]`).boundingBox();
      const canvas = await page.locator(`${active} [data-spectrum] canvas`).boundingBox();
      assert.ok(Math.abs(canvas.width - strip.width) <= 1 && Math.abs(canvas.height - strip.height) <= 1, JSON.stringify({ strip, canvas }));
      assert.equal(strip.height, 120);
      const accent = await accentOf(page);
      assert.equal(accent, 'rgb(234, 88, 12)');
      assertNear((await spectrumPixels(page)).mean, accent);
      await page.screenshot({ path: path.join(screenshots, 'spectrum-orange.png') });

      // The library came as a script file of its own, after the page's first scripts.
      const bodies = await Promise.all(scripts.map(async (response) => ({ url: response.url(), text: await response.text() })));
      const withLibrary = bodies.filter((body) => body.text.includes('AudioMotionAnalyzer') || body.text.includes('audioMotion'));
      assert.equal(withLibrary.length, 1, withLibrary.map((body) => body.url).join(', '));
      const html = await (await page.request.get(`${server.baseUrl}/`)).text();
      assert.ok(!html.includes(new URL(withLibrary[0].url).pathname), 'the page names the library among its first scripts');
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test('switching between two downloaded tracks keeps the one source node and takes the new accent', async () => {
    const { page, errors } = await openPlaying([track('swap-1', '/audio/a.wav'), track('swap-4', '/audio/noise.wav'), track('swap-3', '/audio/c.wav')]);
    try {
      await clickAnywhere(page);
      await page.waitForSelector(`${active} [data-spectrum] canvas`, { timeout: 30_000 });
      for (const [index, id] of [
        [1, 'swap-4'],
        [2, 'swap-3'],
      ]) {
        await scrollToNext(page);
        await playingFromMemory(page, id);
        assert.equal((await feed(page)).activeIndex, index);
        await page.waitForSelector(`${active} [data-spectrum] canvas`, { timeout: 30_000 });
        if (id === 'swap-4') {
          const accent = await accentOf(page);
          assert.equal(accent, 'rgb(8, 145, 178)');
          assertNear((await spectrumPixels(page)).mean, accent);
          await page.screenshot({ path: path.join(screenshots, 'spectrum-cyan.png') });
        }
      }
      await timeMovesOn(page);
      assert.equal(await page.locator('[data-spectrum] canvas').count(), 1, 'one analyzer at a time');
      assert.equal(await page.evaluate(() => window.__audio.sourceNodes), 1);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test('a track played from its address after its download failed shows the sound bars; the context keeps running', async () => {
    const { page, errors } = await openPlaying([track('address-1', '/audio/a.wav'), track('address-2', '/nocors/b.wav')]);
    try {
      await clickAnywhere(page);
      await page.waitForSelector(`${active} [data-spectrum] canvas`, { timeout: 30_000 });
      await scrollToNext(page);
      await page.waitForFunction(
        (url) => {
          const state = window.__feed.state();
          return state.activeIndex === 1 && state.audioSrc === url && !state.audioPaused && state.audioTime > 0.2;
        },
        `${host.baseUrl}/nocors/b.wav`,
        { timeout: 15_000 },
      );
      await timeMovesOn(page);
      assert.equal(await page.locator(`${active} [data-sound-bars="playing"]`).count(), 1);
      assert.equal(await page.locator('[data-spectrum]').count(), 0);
      const audio = await page.evaluate(() => ({
        states: window.__audio.contexts.map((c) => c.state),
        last: window.__audio.connects.at(-1)?.to,
      }));
      // The view went: the node goes straight to the speakers and the shared context runs on.
      assert.deepEqual(audio, { states: ['running'], last: 'destination' });
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});
