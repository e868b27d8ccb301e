// The library sidebar's own lists, on a test page that mounts it with the
// touch-device player's props, bundled with the services pointed at loopback.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { buildTestPage, launchBrowser, repoRoot, startServer } from './harness.mjs';

const NOWHERE = 'http://127.0.0.1:9';
// The trending list's answers come from the test through the browser's routing.
const AI_SERVICE = 'http://127.0.0.1:9/ai';
const SLUGS = ['nhacviet-tiktok', 'nhac-soi-dong', 'background-music', 'nhac-en-chill', 'rap-tiktok'];

async function buildPage(services) {
  const outDir = await buildTestPage('library-touch', {
    appStyles: true,
    env: {
      NEXT_PUBLIC_CONTENT_HOST: NOWHERE,
      NEXT_PUBLIC_COMMUNITY_SERVICE_URL: services.community ?? NOWHERE,
      NEXT_PUBLIC_AI_SERVICE_URL: services.ai ?? NOWHERE,
    },
  });
  // Five catalogs of 40 tracks each.
  mkdirSync(path.join(outDir, 'data', 'music'), { recursive: true });
  for (const slug of SLUGS) {
    const tracks = Array.from({ length: 40 }, (_, i) => ({ id: `${slug}-${i}`, title: i % 7 === 0 ? '' : `${slug} ${i}`, artist: '', audioUrl: `${NOWHERE}/${slug}/${i}.mp3`, coverUrl: null, durationSec: 100 }));
    writeFileSync(path.join(outDir, 'data', 'music', `${slug}.json`), JSON.stringify({ channelSlug: slug, tracks }));
  }
  return outDir;
}

let pageServer;
let browser;

before(async () => {
  mkdirSync(path.join(repoRoot, 'web', 'e2e', 'screenshots'), { recursive: true });
  const root = await buildPage({ ai: AI_SERVICE });
  pageServer = await startServer({ root });
  browser = await launchBrowser({ viewport: { width: 400, height: 800 } });
  await browser.context.route(/^(?!http:\/\/127\.0\.0\.1[:/]).*/, (route) => route.abort());
});

after(async () => {
  await browser?.context.close();
  await pageServer?.close();
});

async function openPage(storage = {}) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.addInitScript((entries) => {
    if (sessionStorage.getItem('__seeded') === null) {
      localStorage.clear();
      for (const [key, value] of entries) localStorage.setItem(key, value);
      sessionStorage.setItem('__seeded', '1');
    }
  }, Object.entries(storage));
  await page.goto(`${pageServer.baseUrl}/index.html`);
  await page.locator('[data-library-sidebar]').waitFor();
  return { page, errors };
}

const plays = (page) => page.evaluate(() => window.__calls.filter((call) => call.name === 'onPlayTracks').map((call) => call.args));

describe('TikTok Music list', () => {
  test('a seen key holding all ids but 10 is removed and 80 come from all tracks', async () => {
    const all = SLUGS.flatMap((slug) => Array.from({ length: 40 }, (_, i) => `${slug}-${i}`));
    const { page, errors } = await openPage({ 'zelmor-music-tiktok-seen': JSON.stringify(all.slice(10)) });
    await page.locator('[data-mode="tiktok"]').click();
    await page.locator('[data-tiktok-row]').first().waitFor();
    assert.equal(await page.locator('[data-tiktok-row]').count(), 80);
    assert.equal(await page.locator('[data-tiktok-head]').textContent(), 'TikTok Music · 80');
    assert.equal(await page.evaluate(() => localStorage.getItem('zelmor-music-tiktok-seen')), null);
    assert.equal(await page.locator('[data-mode="tiktok"]').getAttribute('aria-pressed'), 'true');
    assert.equal(await page.locator('[role="tab"][aria-selected="true"]').count(), 0, 'no tab is drawn active');

    // A click plays the whole list from that row; the drawer stays.
    await page.locator('[data-tiktok-row]').nth(2).locator('button').nth(1).click();
    const [[tracks, start]] = await plays(page);
    assert.equal(tracks.length, 80);
    assert.equal(start, 2);
    assert.equal(tracks[0].source, 'tiktok');
    assert.equal(await page.evaluate(() => window.__calls.some((call) => call.name === 'onClose')), false);

    // A tab hides the list; showing it again keeps the same pick.
    const firstIds = await page.locator('[data-tiktok-row]').evaluateAll((rows) => rows.map((row) => row.getAttribute('data-tiktok-row')));
    await page.locator('[data-tab="playlists"]').click();
    assert.equal(await page.locator('[data-tiktok-list]').count(), 0);
    assert.equal(await page.locator('[data-tab="playlists"]').getAttribute('aria-selected'), 'true');
    await page.locator('[data-mode="tiktok"]').click();
    const againIds = await page.locator('[data-tiktok-row]').evaluateAll((rows) => rows.map((row) => row.getAttribute('data-tiktok-row')));
    assert.deepEqual(againIds, firstIds);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('Add-to-Playlist dialog', () => {
  test('a TikTok row opens it with the row\'s title; a click outside keeps it, the close button closes it', async () => {
    const { page } = await openPage();
    await page.locator('[data-mode="tiktok"]').click();
    const row = page.locator('[data-tiktok-row]').first();
    await row.waitFor();
    const title = await row.locator('p').first().textContent();
    await row.hover();
    await row.locator('[data-save-track]').click();
    await page.locator('[data-add-dialog]').waitFor();
    assert.equal(await page.locator('[data-add-track-title]').textContent(), title);
    assert.equal((await page.locator('[data-add-dialog]').textContent()).includes('No playlists. Create one first.'), true);
    await page.mouse.click(10, 10);
    assert.equal(await page.locator('[data-add-dialog]').count(), 1);
    await page.screenshot({ path: path.join(repoRoot, 'web', 'e2e', 'screenshots', 'library-add-dialog.png') });
    await page.locator('[data-add-close]').click();
    assert.equal(await page.locator('[data-add-dialog]').count(), 0);
    await page.close();
  });
});


/**
 * Answers the trending list per language: `answers[lang]` is { delay, status,
 * items } or { status, body } with a text body. `asked` lists the queries,
 * `answered` the languages whose answers have been handed to the page.
 */
async function routeTrending(page, answers) {
  const asked = [];
  const answered = [];
  await page.route(`${AI_SERVICE}/api/v1/trending/music?*`, async (route) => {
    const url = new URL(route.request().url());
    asked.push(url.search);
    const answer = answers[url.searchParams.get('lang')];
    if (answer.delay) await new Promise((resolve) => setTimeout(resolve, answer.delay));
    if (typeof answer.body === 'string') await route.fulfill({ status: answer.status ?? 200, body: answer.body });
    else await route.fulfill({ status: answer.status ?? 200, contentType: 'application/json', body: JSON.stringify({ items: answer.items }) });
    answered.push(url.searchParams.get('lang'));
  });
  return Object.assign(asked, { answered });
}

/** Waits, in bounded steps, until `check` holds. */
async function until(check, label, timeout = 15_000) {
  for (const deadline = Date.now() + timeout; !check(); ) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${label}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

const trending = (lang, count) =>
  Array.from({ length: count }, (_, i) => ({
    youtube_id: `${lang}${i}`,
    title: `${lang} video ${i}`,
    channel: `Channel ${i}`,
    duration_sec: 30 + i,
    thumbnail: `${AI_SERVICE}/thumb/${lang}${i}.jpg`,
    view_count: '1000',
    source_tag: '',
    youtube_url: `${AI_SERVICE}/watch/${lang}${i}`,
  }));

describe('Shorts list', () => {
  test('plays its 40 videos from the first at once; "English" reloads and plays again', async () => {
    const { page, errors } = await openPage();
    const asked = await routeTrending(page, { vi: { items: trending('vi', 40) }, en: { items: trending('en', 40) } });
    await page.locator('[data-mode="shorts"]').click();
    await page.waitForFunction(() => window.__calls.some((call) => call.name === 'onPlayTracks'));
    let [[tracks, start]] = await plays(page);
    assert.equal(start, 0);
    assert.equal(tracks.length, 40);
    assert.ok(tracks.every((t) => t.id.startsWith('yt_') && t.audioUrl === `yt:${t.youtubeId}` && t.source === 'youtube'));
    assert.deepEqual(tracks[0], {
      id: 'yt_vi0', title: 'vi video 0', artist: 'Channel 0', audioUrl: 'yt:vi0', durationSec: 30, source: 'youtube', thumbnailUrl: `${AI_SERVICE}/thumb/vi0.jpg`, youtubeId: 'vi0',
    });
    assert.equal(await page.locator('[data-shorts-row]').count(), 40);

    await page.locator('[data-shorts-lang="en"]').click();
    await page.waitForFunction(() => window.__calls.filter((call) => call.name === 'onPlayTracks').length === 2);
    [, [tracks, start]] = await plays(page);
    assert.equal(tracks[0].id, 'yt_en0');
    assert.equal(start, 0);
    assert.deepEqual([...asked], ['?lang=vi&limit=40&offset=0', '?lang=en&limit=40&offset=0']);
    assert.equal(await page.evaluate(() => window.__calls.some((call) => call.name === 'onClose')), false);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a quick switch of language ends on the language chosen last, even when the other one answers later', async () => {
    const { page } = await openPage();
    const { answered } = await routeTrending(page, { vi: { items: trending('vi', 5) }, en: { delay: 1_000, items: trending('en', 5) } });
    await page.locator('[data-mode="shorts"]').click();
    await page.locator('[data-shorts-row="yt_vi0"]').waitFor();
    await page.locator('[data-shorts-lang="en"]').click();
    await page.locator('[data-shorts-lang="vi"]').click();
    await page.waitForFunction(() => window.__calls.filter((call) => call.name === 'onPlayTracks').length === 2);
    // The English answer arrives after the Vietnamese one and is dropped.
    await until(() => answered.includes('en'), 'the English answer');
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const all = await plays(page);
    assert.deepEqual(all.map(([tracks]) => tracks[0].id), ['yt_vi0', 'yt_vi0']);
    assert.equal(await page.locator('[data-shorts-row="yt_vi0"]').count(), 1);
    await page.close();
  });

  for (const [language, text] of [['en', 'Could not load shorts.'], ['vi', 'Không tải được danh sách.']]) {
    test(`a failure shows "${text}" and plays nothing`, async () => {
      const { page } = await openPage({ 'zelmor-music-language': language });
      await routeTrending(page, { vi: { status: 502, body: '<html>bad gateway</html>' } });
      await page.locator('[data-mode="shorts"]').click();
      await page.locator('[data-list-empty="shorts"]').waitFor();
      assert.equal((await page.locator('[data-list-empty="shorts"]').textContent()).trim(), text);
      assert.deepEqual(await plays(page), []);
      // The TikTok button hides the Shorts list.
      await page.locator('[data-mode="tiktok"]').click();
      assert.equal(await page.locator('[data-list-empty="shorts"]').count(), 0);
      assert.equal(await page.locator('[data-mode="shorts"]').getAttribute('aria-pressed'), 'false');
      await page.close();
    });
  }
});
