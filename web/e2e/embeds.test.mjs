// The embedded video players in headless Chromium: the real desktop player
// screen, bundled with its embed hosts pointed at a loopback stand-in of
// YouTube's embed host that speaks the player's postMessage protocol, and
// with its audio from the loopback content host.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { buildTestPage, launchBrowser, repoRoot, startAll, startServer } from './harness.mjs';
import { startContentHost } from '../../tests/fakes/content-host.mjs';
import { startYouTubeEmbedHost } from '../../tests/fakes/youtube-embed-host.mjs';
import { recordWebAudio } from './web-audio-recorder.mjs';
import { startVideoPageHost } from '../../tests/fakes/video-page-host.mjs';

// Nothing answers here.
const NOWHERE = 'http://127.0.0.1:9';

/** Bundles the page with the embed hosts set, and the app's style sheet. */
const buildPage = (youtubeHost, facebookHost, tiktokHost) =>
  buildTestPage('embeds', {
    appStyles: true,
    env: {
      NEXT_PUBLIC_YOUTUBE_HOST: youtubeHost,
      NEXT_PUBLIC_YOUTUBE_EMBED_HOST: youtubeHost,
      NEXT_PUBLIC_FACEBOOK_HOST: facebookHost,
      NEXT_PUBLIC_TIKTOK_HOST: tiktokHost,
      NEXT_PUBLIC_CONTENT_HOST: NOWHERE,
      NEXT_PUBLIC_COMMUNITY_SERVICE_URL: NOWHERE,
      NEXT_PUBLIC_AI_SERVICE_URL: NOWHERE,
    },
  });

let youtube;
let facebook;
let tiktok;
let content;
let pageServer;
let browser;

const catalogs = {};

function catalogTrack(id, audioUrl, durationSec, source) {
  return { id, title: `Title ${id}`, artist: `Artist ${id}`, audioUrl, durationSec, source, coverUrl: null };
}

before(async () => {
  [youtube, facebook, tiktok, content] = await startAll([
    startYouTubeEmbedHost(),
    startVideoPageHost(),
    startVideoPageHost(),
    startContentHost(),
  ]);
  const root = await buildPage(youtube.baseUrl, facebook.baseUrl, tiktok.baseUrl);
  // The built-in channel, picked in the Channel tab, opens on a video.
  catalogs['background-music'] = [catalogTrack('chan-yt', 'yt:chan-30s', 30, 'youtube')];
  pageServer = await startServer({
    root,
    handler: (req, res) => {
      const match = /^\/data\/music\/([a-z-]+)\.json$/.exec(new URL(req.url, 'http://x').pathname);
      if (!match) return false;
      const tracks = catalogs[match[1]];
      if (!tracks) return false;
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ channelSlug: match[1], channelName: match[1], totalTracks: tracks.length, tracks }));
      return true;
    },
  });
  browser = await launchBrowser({ viewport: { width: 1280, height: 800 } });
  // Nothing leaves loopback.
  await browser.context.route(/^(?!http:\/\/127\.0\.0\.1[:/]).*/, (route) => route.abort());
});

after(async () => {
  await browser?.context.close();
  await Promise.all([youtube?.close(), facebook?.close(), tiktok?.close(), content?.close(), pageServer?.close()]);
});

/**
 * Opens the player with shuffle off on `tracks`, stored as the last list
 * played, recording every volume set on a media element; `initScript`, when
 * given, runs before the page's scripts too.
 */
async function openPlayer(tracks, initScript) {
  const page = await browser.context.newPage();
  if (initScript) await page.addInitScript(initScript);
  await page.addInitScript((list) => {
    localStorage.setItem('music_shuffle', 'false');
    localStorage.setItem('music_last_ctx', list);
    window.__PAVIX_TEST_FEED__ = (api) => {
      window.__feed = api;
    };
    window.__volumes = [];
    const volume = Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, 'volume');
    Object.defineProperty(HTMLMediaElement.prototype, 'volume', {
      configurable: true,
      get() {
        return volume.get.call(this);
      },
      set(value) {
        window.__volumes.push({ at: performance.now(), value });
        volume.set.call(this, value);
      },
    });
  }, JSON.stringify({ type: 'playlist', id: 'custom', name: 'Playlist', tracks }));
  await page.goto(`${pageServer.baseUrl}/index.html`);
  await page.waitForFunction(() => window.__feed && window.__feed.state().slideIds.length > 0, null, { timeout: 15_000 });
  return page;
}

function ytTrack(videoId, durationSec) {
  return { id: `t-${videoId}`, title: `Video ${videoId}`, artist: 'Channel', audioUrl: `yt:${videoId}`, durationSec, source: 'youtube', youtubeId: videoId };
}

function audioTrack(name) {
  return { id: `t-${name}`, title: `Audio ${name}`, artist: 'Band', audioUrl: `${content.baseUrl}/audio/${name}`, durationSec: 20, source: 'jamendo' };
}

const embedFrame = (page) => page.frames().find((frame) => frame.url().startsWith(`${youtube.baseUrl}/embed/`));

/** Commands the stand-in embed page has received, as JSON objects. */
async function frameCommands(page) {
  const frame = embedFrame(page);
  return frame ? frame.evaluate(() => window.__commands) : [];
}

const activeIndex = (page) => page.evaluate(() => window.__feed.state().activeIndex);

/** A user's scroll to slide `index`, once no switch holds the scroll observer; the observer makes it active. */
async function scrollTo(page, index) {
  await page.waitForFunction(() => window.__feed.state().observerSuppressed === false, undefined, { timeout: 20_000 });
  await page.evaluate((i) => {
    const scroller = document.querySelector('[data-feed-scroller]');
    scroller.scrollTop = i * scroller.clientHeight;
  }, index);
  await page.waitForFunction((i) => window.__feed.state().activeIndex === i, index, { timeout: 20_000 });
}

async function waitFor(check, timeout = 10_000, label = 'condition') {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${label}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

async function rectOf(page, selector) {
  return page.evaluate((sel) => {
    const box = document.querySelector(sel)?.getBoundingClientRect();
    return box ? { left: box.left, top: box.top, width: box.width, height: box.height } : null;
  }, selector);
}

const near = (a, b) => Math.abs(a - b) <= 1;

describe('YouTube embed in the desktop feed', () => {
  test('placement: opens expanded over the scroller, shrinks into the card, "Previous track" off on the first slide; scrolling to audio stops the video at once', async () => {
    const page = await openPlayer([ytTrack('place-60s', 60), audioTrack('a.wav')]);
    try {
      await page.waitForSelector('[data-video-layer="youtube"][data-visible="true"]');
      await waitFor(() => embedFrame(page), 30_000, 'the embed frame');
      const served = youtube.served.at(-1);
      assert.equal(served.id, 'place-60s');
      const origin = new URLSearchParams(served.query).get('origin');
      assert.equal(origin, pageServer.baseUrl);

      const scroller = await rectOf(page, '[data-feed-scroller]');
      const expanded = await rectOf(page, '[data-video-layer="youtube"]');
      assert.deepEqual(expanded, scroller);
      assert.equal(await page.getByRole('button', { name: 'Previous track' }).isDisabled(), true);

      await page.click('[data-video-shrink]');
      const card = await rectOf(page, '[data-active="true"] [data-music-card]');
      const shrunk = await rectOf(page, '[data-video-layer="youtube"]');
      assert.ok(near(shrunk.left, card.left) && near(shrunk.width, card.width), JSON.stringify({ shrunk, card }));
      assert.ok(near(shrunk.top, card.top + 88), JSON.stringify({ shrunk, card }));
      assert.ok(near(shrunk.top + shrunk.height, card.top + card.height - 130), JSON.stringify({ shrunk, card }));

      // The user scrolls on to the audio slide.
      await page.click('[data-video-expand]');
      await waitFor(async () => (await frameCommands(page)).some((c) => c.func === 'playVideo'), 30_000, 'play');
      await page.getByRole('button', { name: 'Next track' }).click();
      await waitFor(async () => (await activeIndex(page)) === 1, 30_000, 'the audio slide');
      const stopped = await waitFor(
        async () => (await frameCommands(page)).some((c) => c.event === 'command' && c.func === 'stopVideo'),
        300,
        'stopVideo',
      );
      assert.ok(stopped);
      assert.equal(await page.getAttribute('[data-video-layer="youtube"]', 'data-visible'), 'false');
      assert.equal(youtube.served.filter((s) => s.id === 'place-60s').length, 1);
    } finally {
      await page.close();
    }
  });

  test('an end fades the overlay, the next audio fades in; later videos go into the same iframe; a channel switch builds a new one', async () => {
    const servedBefore = youtube.served.length;
    const page = await openPlayer([audioTrack('a.wav'), ytTrack('first-3s', 3), audioTrack('b.wav'), ytTrack('second-3s', 3)]);
    try {
      // The list opens on audio; a user's scroll goes on to the video.
      await scrollTo(page, 1);
      await waitFor(() => embedFrame(page), 30_000, 'the embed frame');
      assert.equal(youtube.served.length, servedBefore + 1);
      assert.equal(youtube.served.at(-1).id, 'first-3s');

      // The end: the overlay fades while the video's slide is still active, then the feed moves on.
      // The active slide is read in the page as the overlay turns hidden: a look after the fact
      // may already see the hand-over on a slow machine.
      await page.waitForSelector('[data-video-layer="youtube"][data-visible="true"]', { timeout: 15_000 });
      await page.evaluate(() => {
        const observer = new MutationObserver(() => {
          if (!document.querySelector('[data-video-layer="youtube"][data-visible="false"]')) return;
          observer.disconnect();
          window.__faded = { at: performance.now(), activeIndex: window.__feed.state().activeIndex };
        });
        observer.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-visible'] });
      });
      await page.waitForFunction(() => window.__faded, undefined, { timeout: 30_000 });
      const faded = await page.evaluate(() => window.__faded);
      const fadedAt = faded.at;
      assert.equal(faded.activeIndex, 1);
      await waitFor(async () => (await activeIndex(page)) === 2, 15_000, 'the hand-over');

      // The audio track starts at volume 0 and ramps up.
      const ramp = await waitFor(async () => {
        const list = await page.evaluate((since) => window.__volumes.filter((v) => v.at >= since), fadedAt);
        const start = list.findIndex((v) => v.value === 0);
        const rest = start < 0 ? [] : list.slice(start);
        return rest.some((v) => v.value > 0.5) ? rest : null;
      }, 8_000, 'the fade-in');
      assert.ok(ramp.some((v) => v.value > 0 && v.value < 0.5), JSON.stringify(ramp.slice(0, 8)));
      assert.ok(ramp.at(-1).at - ramp[0].at > 1_000, 'the ramp takes its time');
      assert.ok((await frameCommands(page)).some((c) => c.func === 'stopVideo'));

      // The next video goes in by the load command, into the same iframe.
      await scrollTo(page, 3);
      await waitFor(async () => (await activeIndex(page)) === 3, 15_000, 'the second video');
      await waitFor(
        async () => (await frameCommands(page)).some((c) => c.func === 'loadVideoById' && c.args[0] === 'second-3s' && c.args[1] === 0),
        15_000,
        'loadVideoById',
      );
      assert.equal(youtube.served.length, servedBefore + 1);
      assert.equal(await page.locator('iframe').count(), 1);
      // The poll asks with the active track's id.
      await waitFor(async () => (await frameCommands(page)).some((c) => c.event === 'listening' && c.id === 't-second-3s'), 15_000, 'the poll');

      // A channel switch removes the iframe; its video builds a new one with its own id.
      await page.locator('[data-library-sidebar] [data-tab="channels"]').click();
      await page.locator('[data-channel-row="background-music"] [data-channel-head]').click();
      await waitFor(() => youtube.served.length === servedBefore + 2, 30_000, 'a new iframe');
      assert.equal(youtube.served.at(-1).id, 'chan-30s');
      const src = await page.getAttribute('[data-video-layer="youtube"] iframe', 'src');
      assert.match(src, /\/embed\/chan-30s\?autoplay=1&playsinline=1&rel=0&modestbranding=1&enablejsapi=1&origin=/);
      assert.equal(await page.locator('iframe').count(), 1);
    } finally {
      await page.close();
    }
  });
});

describe('spectrum view around a YouTube slide', () => {
  test('while the video plays the audio element goes straight to the speakers; the next track plays and draws again', async () => {
    const page = await openPlayer([audioTrack('a.wav'), ytTrack('spectrum-3s', 3), audioTrack('b.wav')], recordWebAudio);
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    const active = '[data-slide-index][data-active="true"]';
    const playingFromMemory = (id) =>
      page.waitForFunction(
        (trackId) => {
          const state = window.__feed.state();
          return state.slideIds[state.activeIndex] === trackId && state.audioSrc.startsWith('blob:') && !state.audioPaused && state.audioTime > 0.2;
        },
        id,
        { timeout: 15_000 },
      );
    try {
      await playingFromMemory('t-a.wav');
      // The first click starts the shared context and brings the view up.
      await page.click(`${active} [data-track-title]`);
      await page.waitForSelector(`${active} [data-spectrum] canvas`, { timeout: 30_000 });
      assert.equal(await page.evaluate(() => window.__audio.connects.at(-1)?.to), 'GainNode');

      await scrollTo(page, 1);
      await waitFor(async () => (await frameCommands(page)).some((c) => c.func === 'playVideo'), 30_000, 'the video playing');
      const duringVideo = await page.evaluate(() => ({
        last: window.__audio.connects.at(-1)?.to,
        canvases: document.querySelectorAll('[data-spectrum] canvas').length,
      }));
      assert.deepEqual(duringVideo, { last: 'destination', canvases: 0 });

      // The video ends; the next track plays, heard, and the view draws it.
      await playingFromMemory('t-b.wav');
      const from = await page.evaluate(() => window.__feed.state().audioTime);
      await page.waitForFunction((t) => window.__feed.state().audioTime > t + 0.5, from, { timeout: 30_000 });
      await page.waitForSelector(`${active} [data-spectrum] canvas`, { timeout: 30_000 });
      const audio = await page.evaluate(() => ({
        states: window.__audio.contexts.map((c) => c.state),
        sourceNodes: window.__audio.sourceNodes,
        last: window.__audio.connects.at(-1)?.to,
      }));
      assert.deepEqual(audio, { states: ['running'], sourceNodes: 1, last: 'GainNode' });
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

function fbTrack(videoId, durationSec) {
  return { id: `t-${videoId}`, title: `Facebook ${videoId}`, artist: 'Page', audioUrl: `fb:${videoId}`, durationSec, source: 'facebook', facebookId: videoId };
}

function ttTrack(videoId, durationSec) {
  return { id: `t-${videoId}`, title: `TikTok ${videoId}`, artist: 'Creator', audioUrl: `tt:${videoId}`, durationSec, source: 'tiktok', tiktokId: videoId };
}

/** Pages of a stand-in host whose path or query names the video. */
const servedFor = (host, videoId) =>
  host.served.filter((page) => `${page.path ?? page.id}${decodeURIComponent(page.query)}`.includes(videoId)).length;

/** What the feed shows and plays, for comparing over time. */
const feedSnapshot = (page) =>
  page.evaluate(() => {
    const state = window.__feed.state();
    return {
      activeIndex: state.activeIndex,
      slideIds: state.slideIds,
      audioPaused: state.audioPaused,
      audioSrc: state.audioSrc,
      frames: [...document.querySelectorAll('iframe')].map((frame) => frame.src),
    };
  });

describe('the feed behind a short-video panel', () => {
  test('an 11-second YouTube, Facebook or TikTok slide stays put for 30 s under the Shorts panel and plays again when it closes', async () => {
    const kinds = [
      { name: 'youtube', track: ytTrack('hidden-yt-11s', 11), host: () => youtube, videoId: 'hidden-yt-11s' },
      { name: 'facebook', track: fbTrack('hiddenfb11', 11), host: () => facebook, videoId: 'hiddenfb11' },
      { name: 'tiktok', track: ttTrack('hiddentt11', 11), host: () => tiktok, videoId: 'hiddentt11' },
    ];
    // The pages share their storage: each restores its own list, plays and
    // goes under the panel before the next one opens (an 11-second video
    // must not end while the others load).
    const hiddenPages = [];
    try {
      for (const { name, track, host, videoId } of kinds) {
        const page = await openPlayer([track, audioTrack('a.wav')]);
        hiddenPages.push({ page });
        await waitFor(() => servedFor(host(), videoId) === 1, 30_000, `${name}: the embed`);
        if (name === 'youtube') {
          await waitFor(async () => (await frameCommands(page)).some((c) => c.func === 'playVideo'), 30_000, 'play');
        }

        await page.locator('[data-library-sidebar] [data-mode="shorts"]').click();
        await page.locator('[data-short-video-panel="shorts"]').waitFor();
        const hidden = await waitFor(async () => {
          const shot = await feedSnapshot(page);
          return shot.frames.length === 0 ? shot : null;
        }, 30_000, `${name}: the embed goes`);
        // A slow start may have loaded the embed again before the panel opened.
        Object.assign(hiddenPages.at(-1), { hidden, servedWhenHidden: servedFor(host(), videoId) });
      }
    } catch (error) {
      await Promise.all(hiddenPages.map(({ page }) => page.close()));
      throw error;
    }
    // The three stay under the panel side by side.
    const outcomes = await Promise.all(
      kinds.map(async ({ name, host, videoId }, index) => {
        const { page, hidden, servedWhenHidden } = hiddenPages[index];
        try {
          // Past every watchdog and timer of an 11-second video (21 s at most).
          const samples = [];
          for (let i = 0; i < 10; i++) {
            await page.waitForTimeout(3_000);
            samples.push(await feedSnapshot(page));
          }
          const servedWhileHidden = servedFor(host(), videoId) - servedWhenHidden;
          await page.screenshot({ path: path.join(repoRoot, 'web', 'e2e', 'screenshots', `feed-hidden-${name}.png`) });

          await page.locator('[data-short-video-close]').click();
          await waitFor(() => servedFor(host(), videoId) > servedWhenHidden, 20_000, `${name}: the embed again (${JSON.stringify(host().served)})`);
          if (name === 'youtube') {
            await waitFor(async () => (await frameCommands(page)).some((c) => c.func === 'playVideo'), 30_000, 'play again');
          }
          const back = await feedSnapshot(page);
          return { name, hidden, samples, servedWhileHidden, back };
        } finally {
          await page.close();
        }
      }),
    );
    for (const { name, hidden, samples, servedWhileHidden, back } of outcomes) {
      assert.equal(hidden.activeIndex, 0, name);
      assert.equal(hidden.audioPaused, true, name);
      for (const sample of samples) assert.deepEqual(sample, hidden, `${name}: nothing moves under the panel`);
      assert.equal(servedWhileHidden, 0, `${name}: no embed is loaded under the panel`);
      assert.equal(back.activeIndex, 0, name);
      assert.equal(back.frames.length, 1, `${name}: one embed again: ${back.frames}`);
    }
  });

  test('playing the same list again keeps its YouTube video in a frame and playing', async () => {
    // The list is the built-in channel's catalog for this test: its track list's
    // "Play all" plays it, and plays it again. The channel's own feed, shown
    // when its row is picked, opens on the audio track (its shuffle bag is seeded).
    const channel = catalogs['background-music'];
    catalogs['background-music'] = [
      catalogTrack('t-again-60s', 'yt:again-60s', 60, 'youtube'),
      catalogTrack('t-b.wav', `${content.baseUrl}/audio/b.wav`, 20, 'jamendo'),
    ];
    const page = await openPlayer([audioTrack('a.wav')], () => localStorage.setItem('mq_background-music', JSON.stringify(['t-b.wav', 't-again-60s'])));
    try {
      await page.locator('[data-library-sidebar] [data-tab="channels"]').click();
      await page.locator('[data-channel-row="background-music"] [data-channel-head]').click();
      const playAll = page.locator('[data-channel-row="background-music"] [data-play-all]');
      await playAll.click();
      await page.waitForFunction(() => window.__feed.state().selectedChannelSlug === 'playlist', undefined, { timeout: 15_000 });
      assert.deepEqual((await page.evaluate(() => window.__feed.state())).slideIds, ['t-again-60s', 't-b.wav']);
      await waitFor(() => servedFor(youtube, 'again-60s') === 1, 30_000, 'the embed');
      await waitFor(async () => (await frameCommands(page)).some((c) => c.func === 'playVideo'), 30_000, 'play');

      // Played again while it plays.
      await playAll.click();
      await waitFor(() => servedFor(youtube, 'again-60s') === 2, 15_000, 'a frame for the list played again');
      await waitFor(async () => (await frameCommands(page)).some((c) => c.func === 'playVideo'), 30_000, 'play in the new frame');
      await page.waitForSelector('[data-video-layer="youtube"][data-visible="true"] iframe');
      assert.equal(await page.locator('iframe').count(), 1);
      assert.equal((await page.evaluate(() => window.__feed.state())).activeIndex, 0);
    } finally {
      catalogs['background-music'] = channel;
      await page.close();
    }
  });
});
