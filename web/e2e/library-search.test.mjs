// The library's Search and Import tabs in the shipped export, in headless
// Chromium: a user signed in through the Firebase Auth emulator, the AI and
// community services' origins routed to their loopback stand-ins, YouTube's
// embed host to its stand-in and Facebook's to a plain page.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { AI_ORIGIN, COMMUNITY_ORIGIN, browserSuite, catalogFile, routeOrigin, screenshots, serveExport, startAll } from './harness.mjs';
import { clearAccounts, emulatorIdToken, landingFragment, routeAuthToEmulator } from './auth-emulator.mjs';
import { startAiService } from '../../tests/fakes/ai-service.mjs';
import { startCommunityService } from '../../tests/fakes/community-service.mjs';
import { startContentHost } from '../../tests/fakes/content-host.mjs';
import { startYouTubeEmbedHost } from '../../tests/fakes/youtube-embed-host.mjs';
import { startVideoPageHost } from '../../tests/fakes/video-page-host.mjs';

const YOUTUBE_EMBED_ORIGIN = 'https://www.youtube-nocookie.com';
const FACEBOOK_ORIGIN = 'https://www.facebook.com';

const result = (youtube_id, title, artist, duration_sec) => ({
  youtube_id,
  title,
  artist,
  duration_sec,
  thumbnail: `https://i.ytimg.com/vi/${youtube_id}/mqdefault.jpg`,
});
const RESULTS = [
  result('lofiChill01', 'Lo-fi & chill <b>beats</b>', 'Chill Beats', 205),
  result('lofiChill02', 'Rainy night lo-fi', 'Night Owl', 0),
  result('lofiChill03', 'Study session', 'Focus FM', 3_725),
];
const OTHER_RESULTS = [result('secondAsk01', 'The second search', 'Later', 61)];

let server;
let ai;
let community;
let content;
let youtube;
let facebook;
let signedIn;
let uid;

/** A context whose pages reach only the stand-ins; a tiny PNG answers every thumbnail. */
async function newContext(viewport = { width: 1280, height: 800 }) {
  const context = await suite.browser.newContext({ viewport });
  await routeAuthToEmulator(context);
  await context.route('https://i.ytimg.com/**', (route) =>
    route.fulfill({ contentType: 'image/svg+xml', body: '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="40"><rect width="64" height="40" fill="#7c3aed"/></svg>' }),
  );
  await routeOrigin(context, AI_ORIGIN, ai.baseUrl);
  await routeOrigin(context, COMMUNITY_ORIGIN, community.baseUrl);
  await routeOrigin(context, YOUTUBE_EMBED_ORIGIN, youtube.baseUrl);
  await routeOrigin(context, FACEBOOK_ORIGIN, facebook.baseUrl);
  await context.route('**/data/music/*.json', (route) => {
    const slug = path.basename(new URL(route.request().url()).pathname, '.json');
    const tracks = Array.from({ length: 3 }, (_, i) => ({
      id: `${slug}-${i}`,
      title: `Song ${i}`,
      artist: 'Loopback',
      audioUrl: `${content.baseUrl}/audio/three-minutes.wav`,
      coverUrl: null,
      durationSec: 180,
      source: 'jamendo',
    }));
    return route.fulfill({ contentType: 'application/json', body: JSON.stringify(catalogFile(slug, tracks)) });
  });
  await context.addInitScript(() => {
    window.__PAVIX_DESKTOP__ = true;
    window.__PAVIX_TEST_FEED__ = (api) => {
      window.__feed = api;
    };
  });
  return context;
}

const suite = browserSuite(
  async () =>
    ([server, ai, community, content, youtube, facebook] = await startAll([
      serveExport(),
      startAiService({ state: { searchResults: RESULTS } }),
      startCommunityService(),
      startContentHost(),
      startYouTubeEmbedHost(),
      startVideoPageHost(),
    ])),
  { prepare },
);

/** What the file sets up once its servers and its browser run. */
async function prepare() {
  await clearAccounts();
  // One signed-in context for the whole file: its pages share the persisted sign-in.
  const claims = { sub: 'google-search', email: 'search@example.com', name: 'Search User' };
  ({ localId: uid } = await emulatorIdToken(claims));
  community.state.playlists.set(uid, [{ id: 'pl-mix', name: 'Mix', tracks: [] }]);
  signedIn = await newContext();
  const page = await signedIn.newPage();
  await page.goto(`${server.baseUrl}/desktop-auth#${landingFragment(claims)}`);
  await page.waitForURL((url) => url.pathname === '/', { timeout: 15_000 });
  await page.locator('[data-account-name]').waitFor({ timeout: 15_000 });
  await page.close();
}

/**
 * A player page of `context` in the given language, on the given tab, with a
 * record of page errors; with `feed`, once the feed holds its first channel,
 * so that nothing the test plays is replaced by it.
 */
async function openTab(context, { tab = 'search', language = 'en', viewport, feed = false } = {}) {
  community.state.playlists.set(uid, [{ id: 'pl-mix', name: 'Mix', tracks: [] }]);
  const page = await context.newPage();
  if (viewport) await page.setViewportSize(viewport);
  // Without the feed, empty catalogs: nothing plays behind the tabs under test.
  if (!feed) {
    await page.route('**/data/music/*.json', (route) =>
      route.fulfill({ contentType: 'application/json', body: JSON.stringify(catalogFile('empty', [])) }),
    );
  }
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.addInitScript((lang) => {
    // Not in the embeds' frames, which have no storage of ours.
    if (window !== window.top) return;
    localStorage.setItem('zelmor-music-language', lang);
    // Each page starts on the channel feed, not on what an earlier page played.
    localStorage.removeItem('music_last_ctx');
  }, language);
  await page.goto(`${server.baseUrl}/`);
  if (feed) await page.waitForFunction(() => window.__feed?.state().slideIds.length > 0);
  if (!viewport || viewport.width >= 1024) await page.locator(`[data-tab="${tab}"]`).click();
  return { page, errors };
}

const searchRequests = () => ai.requests().filter((r) => r.path === '/api/v1/music/search');
const rows = (page) => page.locator('[data-search-row]');
const rowIds = (page) => rows(page).evaluateAll((all) => all.map((row) => row.getAttribute('data-search-row')));

async function search(page, query) {
  await page.locator('[data-search-query]').fill(query);
  await page.locator('[data-search-query]').press('Enter');
}

/** A screenshot once the thumbnails have decoded. */
async function screenshot(page, name) {
  await page.evaluate(() => Promise.all([...document.images].map((image) => image.decode().catch(() => {}))));
  await page.screenshot({ path: path.join(screenshots, name) });
}

/** Adds the pending track through the open Add-to-Playlist dialog into "Mix". */
async function addToMix(page) {
  await page.locator('[data-add-target="pl-mix"]').click();
  await page.locator('[data-add-dialog]').waitFor({ state: 'detached' });
}

describe('search', () => {
  test('1023 px: the query goes out encoded with the default limit; a row selects and clears; Play now plays it alone and closes the drawer', async () => {
    ai.clearLog();
    const { page, errors } = await openTab(signedIn, { viewport: { width: 1023, height: 800 }, feed: true });
    await page.locator('[data-slide-index][data-active="true"] button[aria-label="Menu"]').click();
    await page.locator('[data-sidebar-backdrop]').waitFor();
    await page.locator('[data-tab="search"]').click();
    await search(page, '  lo fi & chill ');
    await rows(page).first().waitFor();

    const [asked] = searchRequests();
    assert.match(asked.query, /^q=lo%20fi%20%26%20chill&limit=10&_t=\d+$/);
    assert.match(asked.headers.authorization, /^Bearer eyJ/);
    assert.deepEqual(await rowIds(page), RESULTS.map((r) => r.youtube_id));
    const first = rows(page).first();
    assert.equal(await first.locator('[data-search-title]').textContent(), 'Lo-fi & chill <b>beats</b>', 'titles are text');
    assert.equal(await first.locator('[data-search-meta]').textContent(), 'Chill Beats · 3:25');
    assert.equal(await rows(page).nth(2).locator('[data-search-meta]').textContent(), 'Focus FM · 62:05');

    await first.click();
    assert.equal(await page.locator('[data-search-row][data-selected="true"]').count(), 1);
    await rows(page).nth(1).click();
    assert.deepEqual(
      await page.locator('[data-search-row][data-selected="true"]').evaluateAll((all) => all.map((r) => r.getAttribute('data-search-row'))),
      ['lofiChill02'],
      'one row at most is selected',
    );
    await rows(page).nth(1).click();
    assert.equal(await page.locator('[data-search-row][data-selected="true"]').count(), 0, 'a second click clears');
    assert.equal(await page.locator('[data-search-play]').count(), 0);

    await first.click();
    await first.locator('[data-search-play]').click();
    await page.waitForFunction(() => window.__feed.state().slideIds.join() === 'yt_lofiChill01');
    await page.locator('[data-sidebar-backdrop]').waitFor({ state: 'detached' });
    await page.waitForFunction(() => {
      const frame = document.querySelector('[data-video-layer="youtube"] iframe');
      return frame !== null && frame.src.includes('/embed/lofiChill01');
    });
    for (let i = 0; i < 100 && !youtube.served.some((s) => s.id === 'lofiChill01'); i++) await page.waitForTimeout(50);
    assert.ok(youtube.served.some((s) => s.id === 'lofiChill01'), 'the embed stand-in served the video');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a successful add reads "Added", also after a new search; a link added through Import marks nothing', async () => {
    const { page, errors } = await openTab(signedIn);
    await search(page, 'chill');
    await rows(page).first().click();
    await rows(page).first().locator('[data-search-add]').click();
    assert.equal(await page.locator('[data-add-track-title]').textContent(), RESULTS[0].title);
    await addToMix(page);
    const added = rows(page).first().locator('[data-search-add="added"]');
    assert.equal((await added.textContent()).trim(), 'Added');
    assert.equal(await added.isDisabled(), true);
    const mix = community.state.playlists.get(uid).find((p) => p.id === 'pl-mix');
    assert.equal(mix.tracks.at(-1).id, 'yt_lofiChill01');
    assert.equal(mix.tracks.at(-1).audioUrl, 'yt:lofiChill01');
    await screenshot(page, 'library-search-en.png');

    // A new search keeps the selection; the same video reads "Added" again.
    await search(page, 'chill again');
    await page.locator('[data-search-row="lofiChill01"] [data-search-add="added"]').waitFor();

    // The second video added by its link: saved, yet not marked.
    await page.locator('[data-tab="import"]').click();
    await page.locator('[data-link-input="youtube"]').fill('https://youtu.be/lofiChill02');
    await page.locator('[data-link-input="youtube"]').press('Enter');
    await addToMix(page);
    assert.equal(community.state.playlists.get(uid).find((p) => p.id === 'pl-mix').tracks.at(-1).id, 'yt_lofiChill02');
    await page.locator('[data-tab="search"]').click();
    await rows(page).nth(1).click();
    assert.equal((await rows(page).nth(1).locator('[data-search-add]').textContent()).trim(), 'Add to playlist');
    assert.equal(await rows(page).nth(1).locator('[data-search-add]').isDisabled(), false);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('failures show in the amber box: signed out without a request, a detail text, an HTML 502', async () => {
    const signedOut = await newContext();
    try {
      ai.clearLog();
      const { page } = await openTab(signedOut, { language: 'vi' });
      assert.equal(await page.locator('[data-search-status="hint"]').textContent(), 'Tìm kiếm trên YouTubeTìm bài hát bất kỳ, chọn và thêm vào playlist hoặc phát ngay');
      await search(page, 'anything');
      await page.locator('[data-search-error]').waitFor();
      assert.equal(await page.locator('[data-search-error] strong').textContent(), 'Tìm kiếm thất bại');
      assert.equal(await page.locator('[data-search-error-text]').textContent(), 'Not authenticated');
      assert.equal(await rows(page).count(), 0);
      assert.equal(await page.locator('[data-search-status]').count(), 0, 'the list area is empty');
      assert.deepEqual(searchRequests(), [], 'nothing was sent');
    } finally {
      await signedOut.close();
    }

    const { page } = await openTab(signedIn);
    const cases = [
      { answer: { status: 422, body: { detail: 'Query too long' } }, text: 'Query too long' },
      { answer: { status: 502, body: '<html><body>Bad gateway</body></html>' }, text: 'Search failed' },
    ];
    for (const { answer, text } of cases) {
      ai.inject('GET', '/api/v1/music/search', answer);
      await search(page, `fails with ${answer.status}`);
      await page.locator('[data-search-error-text]').waitFor();
      assert.equal(await page.locator('[data-search-error] strong').textContent(), 'Search failed');
      assert.equal(await page.locator('[data-search-error-text]').textContent(), text);
      assert.equal(await rows(page).count(), 0);
    }
    // The next search clears the box.
    await search(page, 'works again');
    await rows(page).first().waitFor();
    assert.equal(await page.locator('[data-search-error]').count(), 0);
    await page.close();
  });

  test('typing shows "No results found", an empty field the hint; query, rows and selection survive tabs; a late older answer is dropped', async () => {
    const { page, errors } = await openTab(signedIn);
    const status = () => page.locator('[data-search-status]').getAttribute('data-search-status');
    assert.equal(await status(), 'hint');
    assert.equal(await page.locator('[data-search-status] p').first().textContent(), 'Search YouTube');
    await page.locator('[data-search-query]').pressSequentially('ab');
    assert.equal(await status(), 'none');
    assert.equal(await page.locator('[data-search-status] p').textContent(), 'No results found');
    await page.locator('[data-search-query]').fill('');
    assert.equal(await status(), 'hint');
    assert.equal(await page.locator('[data-search-run]').isDisabled(), true, 'nothing to search');

    // The first search answers late, after the second one's answer.
    ai.inject('GET', '/api/v1/music/search', { status: 200, body: RESULTS, delay: 1_000 });
    const lateAnswer = page.waitForEvent('requestfinished', (request) => request.url().includes('q=first') && request.method() === 'GET');
    await search(page, 'first');
    await page.locator('[data-search-status="searching"]').waitFor();
    assert.equal(await page.locator('[data-search-run]').isDisabled(), true, 'the button waits for the search');
    ai.state.searchResults = OTHER_RESULTS;
    try {
      await search(page, 'second');
      await page.locator('[data-search-row="secondAsk01"]').waitFor();
      await lateAnswer;
      // One frame after the late answer was read: the rows still belong to the second search.
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
      assert.deepEqual(await rowIds(page), ['secondAsk01']);
      assert.equal(await page.locator('[data-search-status="searching"]').count(), 0);
    } finally {
      ai.state.searchResults = RESULTS;
    }

    await rows(page).first().click();
    for (const tab of ['import', 'playlists', 'search']) await page.locator(`[data-tab="${tab}"]`).click();
    assert.equal(await page.locator('[data-search-query]').inputValue(), 'second');
    assert.deepEqual(await rowIds(page), ['secondAsk01']);
    assert.equal(await page.locator('[data-search-row="secondAsk01"]').getAttribute('data-selected'), 'true');
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('import', () => {
  test('one link text in both fields; a bad link keeps it; a reel through the YouTube card plays; Enter adds; Upload shows the Playlist tab', async () => {
    const { page, errors } = await openTab(signedIn, { tab: 'import', feed: true });
    let chooser = false;
    page.on('filechooser', () => {
      chooser = true;
    });
    const youtubeField = page.locator('[data-link-input="youtube"]');
    const facebookField = page.locator('[data-link-input="facebook"]');
    for (const kind of ['youtube', 'facebook']) {
      assert.equal(await page.locator(`[data-link-play="${kind}"]`).isDisabled(), true);
      assert.equal(await page.locator(`[data-link-add="${kind}"]`).isDisabled(), true);
    }
    await youtubeField.fill('   ');
    assert.equal(await page.locator('[data-link-play="facebook"]').isDisabled(), true, 'blank text counts as empty');

    await youtubeField.fill('https://example.com/watch?v=nothing');
    assert.equal(await facebookField.inputValue(), 'https://example.com/watch?v=nothing');
    await page.locator('[data-link-play="facebook"]').click();
    const invalid = 'Invalid URL. Only YouTube and Facebook Reel links are supported.';
    assert.deepEqual(await page.locator('[data-link-error]').allTextContents(), [invalid, invalid]);
    assert.equal(await youtubeField.inputValue(), 'https://example.com/watch?v=nothing', 'the text is kept');
    await screenshot(page, 'library-import-en.png');
    await facebookField.press('End');
    await facebookField.pressSequentially('x');
    assert.equal(await page.locator('[data-link-error]').count(), 0, 'typing clears the error');

    await facebookField.fill('see https://www.facebook.com/reel/456?s=1');
    await page.locator('[data-link-play="youtube"]').click();
    await page.waitForFunction(() => window.__feed.state().slideIds.join() === 'fb_456');
    await page.waitForFunction(() => {
      const frame = document.querySelector('[data-video-layer="facebook"] iframe');
      return frame !== null && decodeURIComponent(frame.src).includes('/reel/456');
    });
    assert.equal(await youtubeField.inputValue(), '');
    assert.equal(await facebookField.inputValue(), '');

    await facebookField.fill('https://www.youtube.com/shorts/shortClip01');
    await facebookField.press('Enter');
    await page.locator('[data-add-dialog]').waitFor();
    assert.equal(await page.locator('[data-add-track-title]').textContent(), 'YouTube – shortClip01');
    assert.equal(await facebookField.inputValue(), '', 'emptied before the outcome is known');
    await page.locator('[data-add-close]').click();

    await page.locator('[data-import-upload]').click();
    assert.equal(await page.locator('[role="tab"][aria-selected="true"]').getAttribute('data-tab'), 'playlists');
    assert.equal(chooser, false, 'no file chooser opened');
    assert.deepEqual(errors, []);
    await page.close();
  });
});

test('Vietnamese: a selected, added row reads "Đã thêm rồi"; a bad link shows its error under both fields', async () => {
  const { page, errors } = await openTab(signedIn, { language: 'vi' });
  await search(page, 'lo-fi');
  await rows(page).first().click();
  assert.equal((await rows(page).first().locator('[data-search-add]').textContent()).trim(), 'Thêm vào playlist');
  await rows(page).first().locator('[data-search-add]').click();
  await addToMix(page);
  assert.equal((await rows(page).first().locator('[data-search-add="added"]').textContent()).trim(), 'Đã thêm rồi');
  await screenshot(page, 'library-search-vi.png');

  await page.locator('[data-tab="import"]').click();
  await page.locator('[data-link-input="youtube"]').fill('not a link');
  await page.locator('[data-link-add="youtube"]').click();
  const invalid = 'URL không hợp lệ. Chỉ hỗ trợ YouTube và Facebook Reel.';
  assert.deepEqual(await page.locator('[data-link-error]').allTextContents(), [invalid, invalid]);
  assert.equal(await page.locator('[data-add-dialog]').count(), 0, 'nothing is added');
  await screenshot(page, 'library-import-vi.png');
  assert.deepEqual(errors, []);
  await page.close();
});

test('Vietnamese at the panel\'s 260 px minimum: the Import tab\'s buttons stay inside their cards, labels whole', async () => {
  const { page, errors } = await openTab(signedIn, { tab: 'import', language: 'vi' });
  const handle = await page.locator('[data-resize-handle]').boundingBox();
  const y = handle.y + handle.height / 2;
  await page.mouse.move(handle.x + handle.width / 2, y);
  await page.mouse.down();
  await page.mouse.move(0, y, { steps: 4 });
  await page.mouse.up();
  assert.equal((await page.locator('[data-library-sidebar]').boundingBox()).width, 260);
  await page.locator('[data-tab="import"]').click();
  await page.locator('[data-link-input="youtube"]').fill('https://youtu.be/abcdefghijk');
  const cards = await page.locator('[data-link-card]').evaluateAll((list) =>
    list.map((card) => {
      const box = card.getBoundingClientRect();
      return {
        card: card.getAttribute('data-link-card'),
        buttons: [...card.querySelectorAll('button')].map((button) => {
          const inner = button.getBoundingClientRect();
          return {
            label: button.textContent.trim(),
            inside: inner.left >= box.left && inner.right <= box.right,
            whole: button.scrollWidth <= button.clientWidth,
          };
        }),
      };
    }),
  );
  assert.deepEqual(cards.map((c) => c.card), ['youtube', 'facebook']);
  for (const { card, buttons } of cards) {
    assert.deepEqual(buttons.map((b) => b.label), ['Phát ngay', 'Thêm vào playlist'], card);
    for (const button of buttons) assert.deepEqual([button.inside, button.whole], [true, true], `${card}: ${button.label}`);
  }
  await screenshot(page, 'library-import-vi-260.png');
  assert.deepEqual(errors, []);
  await page.close();
});
