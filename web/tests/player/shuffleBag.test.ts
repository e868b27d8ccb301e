import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { HISTORY_LIMIT, shuffleList, takeFromShuffleBag } from '@/player/shuffleBag';

const channel = (n: number, prefix = '') => Array.from({ length: n }, (_, i) => ({ id: `${prefix}${i + 1}` }));
const stored = (key: string): string[] | null => {
  const text = localStorage.getItem(key);
  return text === null ? null : (JSON.parse(text) as string[]);
};
const ids = (tracks: { id: string }[]) => tracks.map((t) => t.id);

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe('shuffleList', () => {
  it('returns a permutation and leaves the input alone', () => {
    const input = channel(50);
    const copy = input.slice();
    const out = shuffleList(input);
    expect(input).toEqual(copy);
    expect(out).not.toBe(input);
    expect(ids(out).sort()).toEqual(ids(input).sort());
  });

  it('swaps by floor(r * (i + 1)) from the last index down', () => {
    // r = 0 always picks j = 0: [a,b,c,d] -> swap(3,0) [d,b,c,a] -> swap(2,0) [c,b,d,a] -> swap(1,0) [b,c,d,a]
    vi.spyOn(Math, 'random').mockReturnValue(0);
    expect(shuffleList(['a', 'b', 'c', 'd'])).toEqual(['b', 'c', 'd', 'a']);
    // r just below 1 picks j = i: nothing moves.
    vi.spyOn(Math, 'random').mockReturnValue(0.9999999);
    expect(shuffleList(['a', 'b', 'c', 'd'])).toEqual(['a', 'b', 'c', 'd']);
  });
});

describe('takeFromShuffleBag', () => {
  it('first take of a 335-track channel queues all, takes 8', () => {
    const tracks = channel(335);
    const taken = takeFromShuffleBag('big', tracks, 8);
    expect(taken).toHaveLength(8);
    const queue = stored('mq_big')!;
    const history = stored('mp_big')!;
    expect(queue).toHaveLength(327);
    expect(history).toEqual(ids(taken));
    expect(new Set([...queue, ...history]).size).toBe(335);
  });

  it('goes through every track before one comes again', () => {
    const tracks = channel(23);
    const seen: string[] = [];
    for (let i = 0; i < 4; i++) seen.push(...ids(takeFromShuffleBag('c', tracks, 5)));
    expect(new Set(seen.slice(0, 20)).size).toBe(20);
  });

  it('tops up with a new cycle when 2 remain and the rest were played', () => {
    const tracks = channel(10);
    localStorage.setItem('mq_c', JSON.stringify(['4', '7']));
    localStorage.setItem('mp_c', JSON.stringify(['1', '2', '3', '5', '6', '8', '9', '10']));
    const taken = ids(takeFromShuffleBag('c', tracks, 5));
    expect(taken.slice(0, 2)).toEqual(['4', '7']);
    expect(taken).toHaveLength(5);
    expect(new Set(taken).size).toBe(5);
    // The old history is gone: the new history starts with this take.
    expect(stored('mp_c')).toEqual(taken);
    // Neither 4 nor 7 comes again in this cycle.
    const rest = stored('mq_c')!;
    expect(rest).toHaveLength(5);
    expect(rest).not.toContain('4');
    expect(rest).not.toContain('7');
    expect(new Set([...taken, ...rest]).size).toBe(10);
  });

  it('answers what a small channel has, then starts a new cycle', () => {
    const tracks = channel(3);
    expect(takeFromShuffleBag('s', tracks, 8)).toHaveLength(3);
    expect(stored('mq_s')).toEqual([]);
    const again = takeFromShuffleBag('s', tracks, 5);
    expect(ids(again).sort()).toEqual(['1', '2', '3']);
    expect(stored('mp_s')).toEqual(ids(again));
  });

  it('skips queued ids of tracks that left the channel', () => {
    localStorage.setItem('mq_ch', JSON.stringify(['gone1', '2', 'gone2', '3', '4', '5', '6', '7', '8']));
    const taken = takeFromShuffleBag('ch', channel(10), 5);
    expect(ids(taken)).toEqual(['2', '3', '4']);
    expect(stored('mp_ch')).toEqual(['gone1', '2', 'gone2', '3', '4']);
  });

  it('answers nothing when the first 8 ids all left the channel', () => {
    localStorage.setItem('mq_ch', JSON.stringify(channel(8, 'old').map((t) => t.id)));
    expect(takeFromShuffleBag('ch', channel(4), 8)).toEqual([]);
    expect(stored('mq_ch')).toEqual([]);
  });

  it('keeps only the newest 1,000 history entries', () => {
    const tracks = channel(1200);
    const history = ids(channel(998));
    localStorage.setItem('mp_big', JSON.stringify(history));
    const taken = ids(takeFromShuffleBag('big', tracks, 5));
    const after = stored('mp_big')!;
    expect(after).toHaveLength(HISTORY_LIMIT);
    expect(after.slice(-5)).toEqual(taken);
    expect(after[0]).toBe('4');
  });

  it('queues a shared id once per row and shows the last row', () => {
    const tracks = [
      { id: '1', topic: 'a' },
      { id: '2', topic: 'a' },
      { id: '1', topic: 'b' },
    ];
    const taken = takeFromShuffleBag('dup', tracks, 3);
    expect(ids(taken).sort()).toEqual(['1', '1', '2']);
    for (const track of taken.filter((t) => t.id === '1')) expect(track.topic).toBe('b');
  });

  it.each([
    ['not JSON', '{oops'],
    ['not a list', '{"a":1}'],
    ['not a list of texts', '[1,2]'],
  ])('treats a stored queue and history that are %s as empty', (_name, text) => {
    localStorage.setItem('mq_x', text);
    localStorage.setItem('mp_x', text);
    const taken = takeFromShuffleBag('x', channel(6), 4);
    expect(taken).toHaveLength(4);
    expect(stored('mq_x')).toHaveLength(2);
    expect(stored('mp_x')).toEqual(ids(taken));
  });

  it('draws a fresh sample when storage fails', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'removeItem').mockImplementation(() => {
      throw new Error('denied');
    });
    const tracks = channel(3);
    expect(takeFromShuffleBag('x', tracks, 8)).toHaveLength(3);
    expect(takeFromShuffleBag('x', tracks, 8)).toHaveLength(3);
  });

  it('answers nothing for an empty channel', () => {
    expect(takeFromShuffleBag('empty', [], 8)).toEqual([]);
  });
});
