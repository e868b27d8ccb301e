// Loopback stand-in of the community service: cloud playlists per user,
// published channels, likes, reports, channel tracks and play counts, all in
// memory. Credentialed calls need a Firebase Auth emulator ID token of the
// demo project (401 with an `error` text otherwise). Tests seed its state,
// read it back, read the request log and inject one-shot answers.
//
//   GET    /api/music/playlists                        {data: Playlist[]}
//   POST   /api/music/playlists            {name}      {data: Playlist}
//   DELETE /api/music/playlists/:id
//   POST   /api/music/playlists/:id/tracks {track}
//   DELETE /api/music/playlists/:id/tracks/:trackId
//   PATCH  /api/music/playlists/:id/tracks/:trackId {title} | {audioUrl}
//   POST   /api/music/publish/:id          {action: "publish", ...meta} | {action: "unpublish"}
//   PATCH  /api/music/publish/:id          meta
//   GET    /api/music/public-channels[?userId]         {data: CommunityChannel[]}
//   POST   /api/music/channel-like         {channelId, action}  {totalLikes, hasLiked}
//   GET    /api/music/channel-stats?ids=a,b[&userId]   {data: {id: ChannelStats}}
//   POST   /api/music/report-channel       ChannelReport
//   GET    /api/music/channel-tracks/:id               {tracks}, without "local:" or asset addresses
//   POST   /api/music/track-played         {trackId}
//   GET    /api/music/track-plays?ids=a,b              {data: {id: count}}
//
// With `stateFile` (--state FILE) the state is read from that file at start
// and written back after every change, to a temporary file that then replaces
// it, so a stop at any moment leaves the last complete state behind.
//
// Run alone: node tests/fakes/community-service.mjs [--port N] [--state FILE]  (prints its base URL)
import { randomUUID } from 'node:crypto';
import { closeSync, existsSync, fsyncSync, mkdirSync, openSync, readFileSync, renameSync, writeSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { runFromCommandLine, startService } from './service-base.mjs';

/** An address only its owner's computer can play: the audio cache's "local:" or the app's asset addresses. */
export function isLocalAddress(url) {
  if (typeof url !== 'string') return false;
  const lower = url.toLowerCase();
  return lower.startsWith('local:') || lower.startsWith('asset:') || /^https?:\/\/asset\.localhost([:/]|$)/.test(lower);
}

/**
 * Starts the stand-in. `state` may seed: `playlists` (user id -> Playlist[]),
 * `channels` (CommunityChannel records without like fields, each with
 * `ownerId` and `tracks`), `likes` (channel id -> user ids), `channelTracks`
 * (channel id -> track records), `plays` (track id -> count).
 */
export async function startCommunityService({ port = 0, projectId, state: given = {}, stateFile } = {}) {
  const seed = stateFile && existsSync(stateFile) ? JSON.parse(readFileSync(stateFile, 'utf8')) : given;
  const state = {
    playlists: new Map(Object.entries(seed.playlists ?? {})),
    channels: [...(seed.channels ?? [])],
    likes: new Map(Object.entries(seed.likes ?? {}).map(([id, users]) => [id, new Set(users)])),
    channelTracks: new Map(Object.entries(seed.channelTracks ?? {})),
    plays: new Map(Object.entries(seed.plays ?? {})),
    reports: [],
  };

  const playlistsOf = (uid) => {
    if (!state.playlists.has(uid)) state.playlists.set(uid, []);
    return state.playlists.get(uid);
  };
  const stats = (channelId, userId) => {
    const likers = state.likes.get(channelId) ?? new Set();
    return { totalLikes: likers.size, hasLiked: userId ? likers.has(userId) : false };
  };
  const listed = (channel, userId) => {
    const { ownerId, tracks, ...shown } = channel;
    void ownerId;
    void tracks;
    return { ...shown, ...stats(channel.id, userId) };
  };
  const ok = (body = { ok: true }) => ({ status: 200, body });
  const missing = (what) => ({ status: 404, body: { error: `${what} not found` } });

  const save = () => {
    if (!stateFile) return;
    const saved = {
      playlists: Object.fromEntries(state.playlists),
      channels: state.channels,
      likes: Object.fromEntries([...state.likes].map(([id, users]) => [id, [...users]])),
      channelTracks: Object.fromEntries(state.channelTracks),
      plays: Object.fromEntries(state.plays),
    };
    mkdirSync(path.dirname(stateFile), { recursive: true });
    const partial = `${stateFile}.${process.pid}.tmp`;
    const fd = openSync(partial, 'w', 0o600);
    try {
      writeSync(fd, JSON.stringify(saved));
      fsyncSync(fd);
    } finally {
      closeSync(fd);
    }
    renameSync(partial, stateFile);
  };
  // Every change that succeeded is written through.
  const saving = (route) => async (req, ctx) => {
    const answer = await route(req, ctx);
    if (req.method !== 'GET' && (answer?.status ?? 404) === 200) save();
    return answer;
  };

  const service = await startService({
    port,
    projectId,
    errorMember: 'error',
    route: saving(async (req, ctx) => {
      const { pathname, searchParams } = ctx.url;
      const parts = pathname.split('/').slice(1); // ["api", "music", ...]
      if (parts[0] !== 'api' || parts[1] !== 'music') return undefined;
      const [, , resource, id, sub, rawTrackId] = parts;
      const method = req.method;

      // Public, no credential.
      if (resource === 'public-channels' && method === 'GET') {
        const userId = searchParams.get('userId') ?? '';
        return ok({ data: state.channels.map((c) => listed(c, userId)) });
      }
      if (resource === 'channel-stats' && method === 'GET') {
        const userId = searchParams.get('userId') ?? '';
        const ids = (searchParams.get('ids') ?? '').split(',').filter(Boolean);
        return ok({ data: Object.fromEntries(ids.map((key) => [key, stats(key, userId)])) });
      }
      if (resource === 'channel-tracks' && method === 'GET') {
        const channel = state.channels.find((c) => c.id === id);
        const tracks = state.channelTracks.get(id) ?? channel?.tracks ?? [];
        // A channel is public: it never lists an address only its owner's computer can play.
        return ok({ tracks: tracks.filter((t) => !isLocalAddress(t?.audioUrl ?? t?.audio_url)) });
      }
      if (resource === 'track-played' && method === 'POST') {
        const trackId = ctx.json?.trackId;
        if (typeof trackId === 'string' && trackId !== '') state.plays.set(trackId, (state.plays.get(trackId) ?? 0) + 1);
        return ok();
      }
      if (resource === 'track-plays' && method === 'GET') {
        const ids = (searchParams.get('ids') ?? '').split(',').filter(Boolean);
        return ok({ data: Object.fromEntries(ids.filter((t) => state.plays.has(t)).map((t) => [t, state.plays.get(t)])) });
      }

      const user = ctx.user();
      if (!user) return ctx.unauthorized();

      if (resource === 'playlists') {
        const mine = playlistsOf(user.uid);
        if (id === undefined) {
          if (method === 'GET') return ok({ data: mine });
          if (method === 'POST') {
            const playlist = { id: randomUUID(), name: String(ctx.json?.name ?? ''), tracks: [] };
            mine.push(playlist);
            return ok({ data: playlist });
          }
          return undefined;
        }
        const playlist = mine.find((p) => p.id === id);
        if (!playlist) return missing('Playlist');
        if (sub === undefined && method === 'DELETE') {
          mine.splice(mine.indexOf(playlist), 1);
          return ok();
        }
        if (sub !== 'tracks') return undefined;
        if (rawTrackId === undefined && method === 'POST') {
          // A track the playlist holds already is not added twice.
          const added = ctx.json?.track;
          if (!playlist.tracks.some((t) => t?.id === added?.id)) playlist.tracks.push(added);
          return ok();
        }
        const trackId = decodeURIComponent(rawTrackId ?? '');
        const track = playlist.tracks.find((t) => t?.id === trackId);
        if (!track) return missing('Track');
        if (method === 'DELETE') {
          playlist.tracks.splice(playlist.tracks.indexOf(track), 1);
          return ok();
        }
        if (method === 'PATCH') {
          // A rename sends `title`; a local file's upload sends its public `audioUrl`.
          if (ctx.json && 'title' in ctx.json) track.title = ctx.json.title;
          if (typeof ctx.json?.audioUrl === 'string') track.audioUrl = ctx.json.audioUrl;
          return ok();
        }
        return undefined;
      }
      if (resource === 'publish') {
        const playlist = playlistsOf(user.uid).find((p) => p.id === id);
        if (!playlist) return missing('Playlist');
        const { action, ...meta } = ctx.json ?? {};
        const existing = state.channels.find((c) => c.id === id);
        if (method === 'POST' && action === 'unpublish') {
          if (existing) state.channels.splice(state.channels.indexOf(existing), 1);
          return ok();
        }
        if (method === 'POST' && action === 'publish') {
          if (existing) state.channels.splice(state.channels.indexOf(existing), 1);
          state.channels.push({ id, description: '', ...meta, ownerId: user.uid, tracks: playlist.tracks });
          return ok();
        }
        if (method === 'PATCH') {
          if (!existing) return missing('Channel');
          Object.assign(existing, ctx.json ?? {});
          return ok();
        }
        return undefined;
      }
      if (resource === 'channel-like' && method === 'POST') {
        const { channelId, action } = ctx.json ?? {};
        if (!state.likes.has(channelId)) state.likes.set(channelId, new Set());
        if (action === 'unlike') state.likes.get(channelId).delete(user.uid);
        else state.likes.get(channelId).add(user.uid);
        return ok(stats(channelId, user.uid));
      }
      if (resource === 'report-channel' && method === 'POST') {
        state.reports.push({ ...ctx.json, reporter: user.uid });
        return ok();
      }
      return undefined;
    }),
  });

  return { ...service, state };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const at = process.argv.indexOf('--state');
  const stateFile = at > 0 ? process.argv[at + 1] : undefined;
  await runFromCommandLine((options) => startCommunityService({ ...options, stateFile }));
}
