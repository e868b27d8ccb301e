// Per-channel shuffle bag: a channel hands out all its tracks in random
// order before any comes again, across restarts. The queue ("mq_" + key)
// holds the ids still to come; the history ("mp_" + key) the ids handed out
// in this cycle, newest last, at most HISTORY_LIMIT of them.
import { readIdList, removeKey, writeJson } from './storage';

export const HISTORY_LIMIT = 1000;

export const queueKey = (channelKey: string) => `mq_${channelKey}`;
export const historyKey = (channelKey: string) => `mp_${channelKey}`;

/** Fisher–Yates shuffle of a copy; the input is left unchanged. */
export function shuffleList<T>(list: readonly T[]): T[] {
  const copy = list.slice();
  for (let i = copy.length - 1; i > 0; i--) {
    const j = Math.floor(Math.random() * (i + 1));
    const held = copy[i];
    copy[i] = copy[j];
    copy[j] = held;
  }
  return copy;
}

/**
 * Up to `count` tracks of the channel in the order to be shown. Ids queued
 * for tracks that are no longer in `tracks` are used up but not answered,
 * so the answer may be shorter than `count`. When several tracks share an
 * id, each turn of that id shows the last of them.
 */
export function takeFromShuffleBag<T extends { id: string }>(channelKey: string, tracks: readonly T[], count: number): T[] {
  const mq = queueKey(channelKey);
  const mp = historyKey(channelKey);
  let queue = readIdList(mq);

  if (queue.length < count) {
    const queued = new Set(queue);
    const played = new Set(readIdList(mp));
    let fresh = tracks.filter((track) => !played.has(track.id) && !queued.has(track.id));
    if (fresh.length === 0) {
      // Every track has been handed out: a new cycle begins.
      removeKey(mp);
      fresh = tracks.filter((track) => !queued.has(track.id));
    }
    queue = queue.concat(shuffleList(fresh).map((track) => track.id));
    writeJson(mq, queue);
  }

  const taken = queue.slice(0, Math.max(0, count));
  writeJson(mq, queue.slice(taken.length));
  writeJson(mp, readIdList(mp).concat(taken).slice(-HISTORY_LIMIT));

  const lastById = new Map<string, T>();
  for (const track of tracks) lastById.set(track.id, track);
  return taken.flatMap((id) => {
    const track = lastById.get(id);
    return track === undefined ? [] : [track];
  });
}
