// Loopback stand-in of the AI service: YouTube search, trending pages, link
// imports and uploads of local files, in memory. Credentialed calls need a
// Firebase Auth emulator ID token of the demo project (401 with a `detail`
// text otherwise). An upload stores the decoded bytes and answers a
// `public_url` on this stand-in, which serves them back.
//
//   GET  /api/v1/music/search?q&limit&_t       YoutubeSearchItem[]
//   POST /api/v1/music/import-youtube {url}    ImportResult
//   POST /api/v1/music/import-tiktok  {url}    ImportResult
//   POST /api/v1/music/upload-local   UploadLocalRequest   {public_url}
//   GET  /api/v1/trending/music?lang&limit&offset           {items: TrendingItem[]}
//   GET  /uploads/:id/:filename                the uploaded bytes
//
// With `localIndex` (--local-index) search looks through a small index of
// titles (every word of the query must occur in the title or artist) whose
// YouTube ids the embed stand-in plays ("-<n>s" gives their length), and the
// trending pages of "vi" and "en" list the same videos; thumbnails are covers
// of `mediaHost` (--media-host URL), the content host.
//
// Run alone: node tests/fakes/ai-service.mjs [--port N] [--local-index] [--media-host URL]  (prints its base URL)
import { randomUUID } from 'node:crypto';
import { fileURLToPath } from 'node:url';
import { runFromCommandLine, startService } from './service-base.mjs';

const LOCAL_TITLES = [
  ['Morning Sine', 'Pavix Test Band', 42],
  ['Evening Chill Tone', 'Pavix Test Band', 36],
  ['Lo-fi Study Hum', 'Quiet Oscillator', 48],
  ['Upbeat Square Dance', 'Quiet Oscillator', 30],
  ['Rap Beat Test', 'Loopback MC', 33],
  ['Nhạc Việt Thử Nghiệm', 'Ban Nhạc Thử', 40],
  ['Chill Piano Placeholder', 'Pavix Test Band', 45],
  ['Night Drive Tone', 'Loopback MC', 38],
];

/** The local index: search items and trending items of the same videos. */
export function localIndex(mediaHost = '') {
  return LOCAL_TITLES.map(([title, artist, seconds], index) => {
    const youtubeId = `pavixlocal${index + 1}-${seconds}s`;
    return {
      youtube_id: youtubeId,
      title,
      artist,
      duration_sec: seconds,
      thumbnail: mediaHost ? `${mediaHost}/covers/search/${youtubeId}.jpg` : '',
    };
  });
}

const words = (text) => text.toLocaleLowerCase().normalize('NFC').split(/\s+/).filter(Boolean);

/**
 * Starts the stand-in. `state` may seed `searchResults` (YoutubeSearchItem[],
 * answered for every query), `ignoreSearchLimit` (answer every result
 * whatever the limit asks) and `trending` (lang -> TrendingItem[]).
 */
export async function startAiService({ port = 0, projectId, state: seed = {}, local = false, mediaHost = '' } = {}) {
  const index = local ? localIndex(mediaHost) : null;
  const trendingOf = (items) =>
    items.map((item, at) => ({
      youtube_id: item.youtube_id,
      title: item.title,
      channel: item.artist,
      duration_sec: item.duration_sec,
      thumbnail: item.thumbnail,
      view_count: 1000 * (items.length - at),
      source_tag: 'local',
      youtube_url: `https://www.youtube.com/watch?v=${item.youtube_id}`,
    }));
  const state = {
    searchResults: [...(seed.searchResults ?? [])],
    ignoreSearchLimit: seed.ignoreSearchLimit === true,
    trending: new Map(Object.entries(seed.trending ?? (index ? { vi: trendingOf(index), en: trendingOf([...index].reverse()) } : {}))),
    /** id -> { request (the body without the bytes), bytes, user } */
    uploads: new Map(),
    imports: [],
  };

  let baseUrl = '';
  const importResult = (url, source) => ({
    track_id: randomUUID(),
    title: `Imported ${url}`,
    artist: 'Stand-in',
    audio_url: `${baseUrl}/uploads/none/imported.mp3`,
    duration_sec: 180,
    source,
  });

  const service = await startService({
    port,
    projectId,
    errorMember: 'detail',
    async route(req, ctx) {
      const { pathname, searchParams } = ctx.url;
      if (req.method === 'GET' && pathname.startsWith('/uploads/')) {
        const [, , id] = pathname.split('/');
        const upload = state.uploads.get(id);
        return upload ? { status: 200, body: { raw: upload.bytes, type: 'application/octet-stream' } } : undefined;
      }
      if (req.method === 'GET' && pathname === '/api/v1/trending/music') {
        const items = state.trending.get(searchParams.get('lang') ?? '') ?? [];
        const offset = Number(searchParams.get('offset') ?? 0);
        const limit = Number(searchParams.get('limit') ?? items.length);
        return { status: 200, body: { items: items.slice(offset, offset + limit) } };
      }
      if (!pathname.startsWith('/api/v1/music/')) return undefined;

      const user = ctx.user();
      if (!user) return ctx.unauthorized();
      const operation = pathname.slice('/api/v1/music/'.length);

      if (req.method === 'GET' && operation === 'search') {
        const limit = state.ignoreSearchLimit ? state.searchResults.length : Number(searchParams.get('limit') ?? 10);
        if (index) {
          const wanted = words(searchParams.get('q') ?? '');
          const found = index.filter((item) => {
            const text = words(`${item.title} ${item.artist}`).join(' ');
            return wanted.every((word) => text.includes(word));
          });
          return { status: 200, body: found.slice(0, limit) };
        }
        return { status: 200, body: state.searchResults.slice(0, limit) };
      }
      if (req.method !== 'POST') return undefined;
      if (operation === 'import-youtube' || operation === 'import-tiktok') {
        const url = String(ctx.json?.url ?? '');
        if (url === '') return { status: 422, body: { detail: 'url is required' } };
        const result = importResult(url, operation === 'import-youtube' ? 'youtube' : 'tiktok');
        state.imports.push({ url, result, user: user.uid });
        return { status: 200, body: result };
      }
      if (operation === 'upload-local') {
        const { audio_base64: base64, ...request } = ctx.json ?? {};
        if (typeof base64 !== 'string' || typeof request.filename !== 'string') {
          return { status: 422, body: { detail: 'audio_base64 and filename are required' } };
        }
        const id = randomUUID();
        state.uploads.set(id, { request, bytes: Buffer.from(base64, 'base64'), user: user.uid });
        return { status: 200, body: { public_url: `${baseUrl}/uploads/${id}/${encodeURIComponent(request.filename)}` } };
      }
      return undefined;
    },
  });
  baseUrl = service.baseUrl;
  return { ...service, state };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const at = process.argv.indexOf('--media-host');
  const mediaHost = at > 0 ? process.argv[at + 1] : '';
  await runFromCommandLine((options) => startAiService({ ...options, local: process.argv.includes('--local-index'), mediaHost }));
}
