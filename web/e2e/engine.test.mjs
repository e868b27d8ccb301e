// The playback engine in headless Chromium: a small test page drives the
// engine hook against the loopback content host, which counts requests.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { buildTestPage, chromiumArgs, launchBrowser, startAll, startServer, until } from './harness.mjs';
import { startContentHost } from '../../tests/fakes/content-host.mjs';

/** Bundles the test page (React, the engine, the cache) into a temp dir. */
async function buildPage() {
  const outDir = await buildTestPage('engine', {
    css: 'body { margin: 0; font-family: sans-serif; } #scroller { height: 300px; overflow-y: auto; } .slide { height: 300px; }',
  });
  // A file beside the page, for a slide whose URL is a relative path.
  execFileSync('sox', ['-n', '-r', '8000', '-c', '1', '-b', '16', path.join(outDir, 'beside.wav'), 'synth', '20', 'sine', '330', 'vol', '0.1']);
  return outDir;
}

let host;
let pageServer;
let browser;

before(async () => {
  const root = await buildPage();
  [host, pageServer] = await startAll([startContentHost(), startServer({ root })]);
  browser = await launchBrowser({ viewport: { width: 800, height: 600 } });
});

after(async () => {
  await browser?.context.close();
  await Promise.all([host?.close(), pageServer?.close()]);
});

async function openPage(context = browser.context) {
  const page = await context.newPage();
  const warnings = [];
  page.on('console', (message) => {
    if (message.type() === 'warning') warnings.push(message.text());
  });
  await page.goto(`${pageServer.baseUrl}/index.html`);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 30_000 });
  return { page, warnings };
}

function track(id, route, fields = {}) {
  return {
    id,
    title: `Track ${id}`,
    artist: 'Loopback',
    audioUrl: route === '' ? '' : `${host.baseUrl}${route}`,
    durationSec: 0,
    source: 'jamendo',
    ...fields,
  };
}

const setSlides = (page, slides) => page.evaluate((list) => window.__engine.setSlides(list), slides);
const setActive = (page, index) => page.evaluate((i) => window.__engine.setActiveIndex(i), index);
const progressLog = (page) => page.evaluate(() => window.__engine.progressLog.slice());

/** Waits until the audio element plays a blob URL and its clock moves. */
async function waitPlayingBlob(page) {
  await page.waitForFunction(
    () => {
      const audio = window.__engine.engine().audioEl;
      return audio && audio.src.startsWith('blob:') && !audio.paused && audio.currentTime > 0;
    },
    undefined,
    { timeout: 15_000 },
  );
}

describe('whole-file download progress', () => {
  test('with a content length: at most 99 while reading, 100 only when complete, then none', async () => {
    const { page } = await openPage();
    await setSlides(page, [track('dl-len', '/throttled/big.wav')]);
    await page.waitForFunction(() => window.__engine.progressLog.at(-1) === null && window.__engine.progressLog.includes(100), undefined, { timeout: 20_000 });
    const log = await progressLog(page);
    const reading = log.slice(1, log.indexOf(100));
    assert.equal(log[0], null);
    assert.equal(reading[0], 0);
    assert.ok(reading.every((value) => typeof value === 'number' && value <= 99), `reading: ${reading}`);
    assert.ok(reading.every((value, i) => i === 0 || value >= reading[i - 1]), `monotonic: ${reading}`);
    assert.ok(new Set(reading).size > 5, `several steps were shown: ${reading}`);
    assert.deepEqual(log.slice(log.indexOf(100)), [100, null]);
    assert.ok(host.size('big.wav') > 5_000_000);
    await waitPlayingBlob(page);
    await page.close();
  });

  test('without a content length: 0 for the whole download, then 100, then none', async () => {
    const { page } = await openPage();
    await setSlides(page, [track('dl-chunked', '/slow/a.wav')]);
    await page.waitForFunction(() => window.__engine.progressLog.at(-1) === null && window.__engine.progressLog.includes(100), undefined, { timeout: 20_000 });
    assert.deepEqual(await progressLog(page), [null, 0, 100, null]);
    await page.close();
  });

  test('moving away during a download cancels it: no progress, nothing cached', async () => {
    host.resetCounts();
    const { page } = await openPage();
    await setSlides(page, [track('dl-cancel', '/throttled/big.wav'), track('silent', '')]);
    await page.waitForFunction(() => (window.__engine.progressLog.at(-1) ?? 0) > 5, undefined, { timeout: 30_000 });
    await setActive(page, 1);
    await page.waitForFunction(() => window.__engine.progressLog.at(-1) === null, undefined, { timeout: 15_000 });
    // The download is over once the host has seen its connection close; it
    // must have been dropped before the whole body went out.
    await until(() => host.outcomes('/throttled/big.wav').length === 1, 'the end of the download', 20_000);
    assert.deepEqual(host.outcomes('/throttled/big.wav'), ['aborted']);
    assert.equal(await page.evaluate(() => window.__engine.hasMemoryBlob('dl-cancel')), false);
    assert.equal(await page.evaluate(() => window.__engine.cachedBlobSize('dl-cancel')), -1);
    assert.ok(!(await progressLog(page)).includes(100));
    const audio = await page.evaluate(() => ({ src: window.__engine.engine().audioEl.src, paused: window.__engine.engine().audioEl.paused }));
    assert.equal(audio.paused, true);
    await page.close();
  });
});

describe('blob cache in the engine', () => {
  test('a second play comes from memory, and after a reload from IndexedDB, with no request', async () => {
    host.resetCounts();
    const { page } = await openPage();
    const slides = [track('again', '/audio/a.wav'), track('nothing', '')];
    await setSlides(page, slides);
    await waitPlayingBlob(page);
    assert.equal(host.requests('/audio/a.wav'), 1);
    // The first play downloads: 0, whatever steps the reader reports on this
    // machine (all below 100), 100 when complete, then none.
    await page.waitForFunction(() => window.__engine.progressLog.at(-1) === null && window.__engine.progressLog.includes(100), undefined, { timeout: 30_000 });
    const firstPlay = await progressLog(page);
    assert.deepEqual(firstPlay.slice(0, 2), [null, 0]);
    assert.deepEqual(firstPlay.slice(-2), [100, null]);
    assert.ok(firstPlay.slice(1, -2).every((value) => typeof value === 'number' && value <= 99), `reading: ${firstPlay}`);

    await setActive(page, 1);
    await page.waitForFunction(() => window.__engine.engine().audioEl.paused);
    await setActive(page, 0);
    await waitPlayingBlob(page);
    assert.equal(host.requests('/audio/a.wav'), 1);
    // The second play shows no progress at all.
    assert.deepEqual(await progressLog(page), firstPlay);

    await until(() => page.evaluate(() => window.__engine.cachedBlobSize('again').then((size) => size > 0)), 'the IndexedDB write');
    await page.reload();
    await page.waitForSelector('body[data-ready="true"]');
    await setSlides(page, slides);
    await waitPlayingBlob(page);
    assert.equal(host.requests('/audio/a.wav'), 1);
    assert.deepEqual(await progressLog(page), [null]);
    await page.close();
  });
});

describe('fetching ahead', () => {
  test('the next two slides are prefetched; the warm-up waits its delay, then takes the rest', async () => {
    host.resetCounts();
    const { page } = await openPage();
    const listed = Date.now();
    await setSlides(page, [
      track('pf0', '/audio/b.wav'),
      track('pf1', '/audio/c.wav'),
      track('pf2', '/audio/d.wav'),
      track('pf3', '/audio/e.wav'),
    ]);
    await until(() => host.requests('/audio/c.wav') === 1 && host.requests('/audio/d.wav') === 1, 'the prefetch');
    await until(() => host.requests('/audio/e.wav') === 1, 'the warm-up', 15_000);
    const warmedAfter = host.firstRequestAt('/audio/e.wav') - listed;
    assert.ok(warmedAfter >= 3000, `the warm-up waited its delay (${warmedAfter} ms)`);
    assert.ok(host.firstRequestAt('/audio/d.wav') < host.firstRequestAt('/audio/e.wav'));
    // The last file is kept once its answer is in; the warm-up went through the
    // others before it.
    await page.waitForFunction(() => window.__engine.hasMemoryBlob('pf3'), undefined, { timeout: 30_000 });
    for (const file of ['b', 'c', 'd', 'e']) {
      assert.equal(host.requests(`/audio/${file}.wav`), 1, `${file}: the warm-up found cached files in the cache`);
    }
    await page.close();
  });

  test('fetches ahead that stall: one no slide needs is aborted at once; the one that becomes active is its download and gives up after 15 s', async () => {
    host.resetCounts();
    const { page, warnings } = await openPage();
    const [first, second] = ['/stall/st1/big.wav', '/stall/st2/big.wav'];
    await setSlides(page, [track('st0', '/audio/b.wav'), track('st1', first), track('st2', second)]);
    await until(() => host.requests(first) === 1 && host.requests(second) === 1, 'the prefetch of both');
    const asked = host.firstRequestAt(second);
    // The user jumps to the last slide: the first file is needed no more; the
    // second is now the active track's, and its fetch goes on as its download.
    const moved = Date.now();
    await setActive(page, 2);
    await until(() => host.outcomes(first).length >= 1, 'the end of the unneeded fetch', 10_000);
    assert.equal(host.outcomes(first)[0], 'aborted');
    assert.ok(Date.now() - moved < 10_000, 'ended long before its own time bound');
    await page.waitForFunction(() => window.__engine.progressLog.at(-1) === 0, undefined, { timeout: 5_000 });

    await page.waitForFunction(() => window.__engine.advances === 1, undefined, { timeout: 25_000 });
    const failedAfter = Date.now() - asked;
    assert.ok(failedAfter >= 14_000 && failedAfter < 22_000, `failed ${failedAfter} ms after the request`);
    assert.equal(host.requests(second), 1, 'the active track did not download its file a second time');
    await until(() => host.outcomes(second).length >= 1, 'the end of the stalled download');
    assert.equal(host.outcomes(second)[0], 'aborted');
    assert.ok(warnings.some((text) => text.startsWith('[Audio] download stalled, track failed:')), warnings.join('\n'));
    assert.equal(await page.evaluate(() => window.__engine.engine().failedTrackIds.has('st2')), true);
    assert.equal(await page.evaluate(() => window.__engine.cachedBlobSize('st2')), -1, 'nothing of it was kept');
    await page.close();
  });

  test('a warm-up cancelled by a new list fetches nothing', async () => {
    host.resetCounts();
    const { page } = await openPage();
    await setSlides(page, [track('wu-embed', '', { audioUrl: 'yt:abc', youtubeId: 'abc' }), track('wu1', '/audio/b.wav')]);
    await setSlides(page, [track('wu-embed2', '', { audioUrl: 'yt:def', youtubeId: 'def' }), track('wu2', '/audio/c.wav')]);
    // The new list's warm-up waits the same delay after a later start, so by
    // its first request the cancelled one has had its turn.
    await until(() => host.requests('/audio/c.wav') === 1, 'the new list\'s warm-up', 15_000);
    assert.equal(host.requests('/audio/b.wav'), 0);
    await page.close();
  });
});

describe('playing', () => {
  test('a track after a video fades in from 0 to the volume setting', async () => {
    const { page } = await openPage();
    await setSlides(page, [track('fade-embed', '', { audioUrl: 'yt:vid', youtubeId: 'vid' }), track('fade', '/audio/c.wav')]);
    // Every volume the element takes, read at its own events.
    await page.evaluate(() => {
      window.__engine.setFadeInNext();
      window.__volumes = [];
      const audio = window.__engine.engine().audioEl;
      audio.addEventListener('volumechange', (event) => {
        if (audio.src.startsWith('blob:')) window.__volumes.push({ volume: audio.volume, at: event.timeStamp });
      });
      window.__engine.setActiveIndex(1);
    });
    await page.waitForFunction(() => window.__volumes.at(-1)?.volume === 1, undefined, { timeout: 15_000 });
    const steps = await page.evaluate(() => window.__volumes);
    const volumes = steps.map((step) => step.volume);
    assert.equal(volumes[0], 0, `starts at 0: ${volumes}`);
    assert.ok(volumes.every((v, i) => i === 0 || v >= volumes[i - 1]), `rises steadily: ${volumes}`);
    assert.ok(volumes.filter((v) => v > 0 && v < 1).length >= 50, `a ramp, not a jump: ${volumes}`);
    const rampMs = steps.at(-1).at - steps[0].at;
    assert.ok(rampMs >= 2900, `over its three seconds: ${rampMs} ms`);
    await page.close();
  });

  test('a failed download and a failed load advance to the next slide with a warning', async () => {
    const { page, warnings } = await openPage();
    await setSlides(page, [track('gone', '/audio/missing.wav'), track('next', '/audio/short.wav')]);
    await page.waitForFunction(() => window.__engine.state().activeIndex === 1, undefined, { timeout: 30_000 });
    assert.ok(warnings.some((text) => text.startsWith('[Audio] onerror code: 4 src: http://127.0.0.1:')), warnings.join('\n'));
    // The short track ends naturally: counted once, then the feed moves on.
    await page.waitForFunction(() => window.__engine.played.includes('next'), undefined, { timeout: 30_000 });
    assert.deepEqual(await page.evaluate(() => window.__engine.played), ['next']);
    await page.close();
  });

  test('when every slide fails, the feed goes round once and then stays', async () => {
    const { page, warnings } = await openPage();
    await setSlides(page, [track('off1', '/audio/missing1.wav'), track('off2', '/audio/missing2.wav'), track('off3', '/audio/missing3.wav')]);
    await page.waitForFunction(() => window.__engine.advances === 3, undefined, { timeout: 30_000 });
    // The first slide fails a second time; the feed stays on it.
    const failures = () => warnings.filter((text) => text.startsWith('[Audio] onerror')).length;
    await until(() => failures() === 4, 'the second failure of the first slide');
    assert.deepEqual(await page.evaluate(() => [window.__engine.advances, window.__engine.state().activeIndex]), [3, 0]);
    await page.close();
  });

  test('a relative path plays directly and is then filled into the cache in the background', async () => {
    const { page } = await openPage();
    await setSlides(page, [track('beside', '', { audioUrl: 'beside.wav' })]);
    await page.waitForFunction(() => {
      const audio = window.__engine.engine().audioEl;
      return audio.src.endsWith('/beside.wav') && !audio.paused && audio.currentTime > 0;
    }, undefined, { timeout: 30_000 });
    await page.waitForFunction(() => window.__engine.hasMemoryBlob('beside'), undefined, { timeout: 30_000 });
    await until(() => page.evaluate(() => window.__engine.cachedBlobSize('beside').then((size) => size > 0)), 'the background fill');
    assert.deepEqual(await progressLog(page), [null]);
    await page.close();
  });

  test('a "local:" track plays from IndexedDB; one missing there stays silent and does not advance', async () => {
    const { page } = await openPage();
    await page.evaluate((url) => window.__engine.storeLocal('upload1', url), `${host.baseUrl}/audio/d.wav`);
    await setSlides(page, [track('upload1', '', { audioUrl: 'local:upload1', source: 'local' }), track('upload2', '', { audioUrl: 'local:upload2' })]);
    await waitPlayingBlob(page);
    await setActive(page, 1);
    await page.waitForFunction(() => window.__engine.engine().audioEl.paused);
    // The same lookup as the engine's, asked after it, has answered: nothing.
    assert.equal(await page.evaluate(() => window.__engine.cachedBlobSize('upload2')), -1);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.deepEqual(await page.evaluate(() => [window.__engine.state().activeIndex, window.__engine.engine().audioEl.paused, window.__engine.advances]), [1, true, 0]);
    await page.close();
  });

  test('Media Session metadata and state follow the active slide', async () => {
    const { page } = await openPage();
    await setSlides(page, [
      track('ms1', '/audio/d.wav', { title: 'First Song', artist: 'Band', thumbnailUrl: 'http://127.0.0.1:1/cover.jpg' }),
      track('ms2', '', { title: '', artist: '' }),
    ]);
    const read = () =>
      page.evaluate(() => {
        const { metadata, playbackState } = navigator.mediaSession;
        return {
          title: metadata?.title,
          artist: metadata?.artist,
          album: metadata?.album,
          artwork: metadata?.artwork.map((a) => ({ src: a.src, sizes: a.sizes, type: a.type })),
          playbackState,
        };
      });
    await page.waitForFunction(() => navigator.mediaSession.metadata?.title === 'First Song');
    assert.deepEqual(await read(), {
      title: 'First Song',
      artist: 'Band',
      album: 'Zelmor Music',
      artwork: [{ src: 'http://127.0.0.1:1/cover.jpg', sizes: '512x512', type: 'image/jpeg' }],
      playbackState: 'playing',
    });
    await setActive(page, 1);
    await page.evaluate(() => window.__engine.setIsPlaying(false));
    await page.waitForFunction(() => navigator.mediaSession.playbackState === 'paused');
    assert.deepEqual(await read(), { title: 'Untitled', artist: 'Zelmor Music', album: 'Zelmor Music', artwork: [], playbackState: 'paused' });
    await page.close();
  });

  test('the duration probe reads whole seconds of media and 0 of anything else', async () => {
    const { page } = await openPage();
    assert.equal(await page.evaluate((url) => window.__engine.probe(url), `${host.baseUrl}/audio/three-minutes.wav`), 180);
    assert.equal(await page.evaluate(() => window.__engine.probeText()), 0);
    await page.close();
  });
});

describe('a bounded memory layer', () => {
  /** Records every object URL made and revoked, and any moment a revoked one is the source of a playing element. */
  const watchObjectUrls = (page) =>
    page.evaluate(() => {
      const made = (window.__made = []);
      const revoked = (window.__revoked = new Set());
      window.__violations = [];
      const create = URL.createObjectURL.bind(URL);
      const revoke = URL.revokeObjectURL.bind(URL);
      URL.createObjectURL = (blob) => {
        const url = create(blob);
        made.push(url);
        return url;
      };
      URL.revokeObjectURL = (url) => {
        revoked.add(url);
        revoke(url);
      };
      window.__sampler = setInterval(() => {
        const audio = window.__engine.engine().audioEl;
        if (audio && !audio.paused && revoked.has(audio.src)) window.__violations.push(audio.src);
      }, 20);
    });

  test('eviction keeps the active and prefetched tracks; an evicted track replays from IndexedDB without a request; no revoked address plays', async () => {
    host.resetCounts();
    const { page } = await openPage();
    await watchObjectUrls(page);
    // Room for about one of these files: only the pinned ones stay.
    await page.evaluate(() => window.__engine.setMemoryBudget(400_000));
    const names = ['a', 'b', 'c', 'd', 'e'];
    await setSlides(page, names.map((name) => track(`mem-${name}`, `/audio/${name}.wav`)));
    await waitPlayingBlob(page);
    await until(() => host.requests('/audio/b.wav') === 1 && host.requests('/audio/c.wav') === 1, 'the prefetch');
    const held = () => page.evaluate((ids) => ids.map((id) => window.__engine.hasMemoryBlob(id)), names.map((name) => `mem-${name}`));
    await until(async () => (await held()).slice(0, 3).every(Boolean), 'the active and prefetched tracks in memory');

    // Two slides on: c plays, d and e are fetched ahead; a and b leave memory.
    await setActive(page, 2);
    await until(() => host.requests('/audio/e.wav') === 1, 'the prefetch of e');
    await until(async () => JSON.stringify(await held()) === JSON.stringify([false, false, true, true, true]), 'the eviction of a and b');
    await waitPlayingBlob(page);

    // Back to a: from the persistent layer, with no request.
    const before = host.requests('/audio/a.wav');
    await setActive(page, 0);
    await page.waitForFunction(() => window.__engine.state().activeIndex === 0);
    await waitPlayingBlob(page);
    assert.equal(host.requests('/audio/a.wav'), before, 'an evicted track replays without the network');
    assert.equal(await page.evaluate(() => window.__engine.hasMemoryBlob('mem-a')), true);

    // Every address but the one playing has been revoked, and none played after its revocation.
    const urls = await page.evaluate(() => {
      clearInterval(window.__sampler);
      const src = window.__engine.engine().audioEl.src;
      return { made: window.__made, revoked: [...window.__revoked], src, violations: window.__violations };
    });
    assert.deepEqual(urls.violations, []);
    assert.ok(urls.made.length >= 3, JSON.stringify(urls));
    assert.deepEqual(urls.made.filter((url) => !urls.revoked.includes(url)), [urls.src]);
    await page.close();
  });
});

describe('autoplay refused', () => {
  test('shows "Tap to unmute" and a click on it plays', async () => {
    const userDataDir = mkdtempSync(path.join(tmpdir(), 'pavix-e2e-autoplay-'));
    const context = await chromium.launchPersistentContext(userDataDir, {
      executablePath: '/usr/bin/chromium',
      headless: true,
      args: [
        ...chromiumArgs.filter((arg) => !arg.startsWith('--autoplay-policy=')),
        '--autoplay-policy=document-user-activation-required',
      ],
      viewport: { width: 800, height: 600 },
    });
    try {
      // Script calls from the test count as user gestures in Chromium, so the
      // slides come in the address and the page is polled through a plain
      // CDP evaluation, which carries no gesture.
      const page = await context.newPage();
      const cdp = await context.newCDPSession(page);
      const peek = async (expression) =>
        (await cdp.send('Runtime.evaluate', { expression, returnByValue: true, userGesture: false })).result.value;
      const slides = [track('blocked', '/audio/e.wav')];
      await page.goto(`${pageServer.baseUrl}/index.html#slides=${encodeURIComponent(JSON.stringify(slides))}`);
      await until(() => peek('!!document.querySelector("[data-testid=unmute-pill]")'), 'the pill');
      assert.deepEqual(
        await peek(`(() => {
          const audio = window.__engine.engine().audioEl;
          return [navigator.userActivation.hasBeenActive, audio.paused, audio.src.startsWith('blob:'), document.querySelector('[data-testid=unmute-pill]').textContent];
        })()`),
        [false, true, true, 'Tap to unmute'],
      );
      await page.getByTestId('unmute-pill').click();
      await waitPlayingBlob(page);
      await page.getByTestId('unmute-pill').waitFor({ state: 'detached', timeout: 15_000 });
    } finally {
      await context.close();
    }
  });
});
