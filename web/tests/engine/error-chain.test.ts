import { describe, expect, it } from 'vitest';
import { ErrorChain, onlyGrew } from '@/player/engine/error-chain';

/** Feeds the failures in order; the index of the failure at which the chain rests, or -1. */
function restsAt(feed: string[], failures: string[]): number {
  const chain = new ErrorChain();
  return failures.findIndex((id) => !chain.failedTrack(id, feed));
}

describe('error chain', () => {
  it.each([
    ['three distinct tracks: one round, rest on the first again', ['a', 'b', 'c'], ['a', 'b', 'c', 'a'], 3],
    ['a repeated track does not end the round early', ['a', 'b', 'a', 'c'], ['a', 'b', 'a', 'c', 'a'], 4],
    ['one track: fails twice, rests', ['a'], ['a', 'a'], 1],
    ['a track not tried yet keeps it going', ['a', 'b', 'c'], ['a', 'b', 'a', 'b'], -1],
  ])('%s', (_name, feed, failures, expected) => {
    expect(restsAt(feed, failures)).toBe(expected);
  });

  it('is active from the first failure until reset', () => {
    const chain = new ErrorChain();
    expect(chain.active).toBe(false);
    chain.failedTrack('a', ['a', 'b']);
    expect(chain.active).toBe(true);
    chain.reset();
    expect(chain.active).toBe(false);
    // After a reset the round starts again.
    expect(chain.failedTrack('a', ['a'])).toBe(true);
  });

  it.each([
    ['', 'a,b', false],
    ['a,b', 'a,b', true],
    ['a,b', 'a,b,c,d', true],
    ['a,b', 'a,bc', false],
    ['a,b', 'b,a', false],
    ['a,b', '', false],
  ])('"%s" then "%s": only grew = %s', (previous, next, expected) => {
    expect(onlyGrew(previous, next)).toBe(expected);
  });
});
