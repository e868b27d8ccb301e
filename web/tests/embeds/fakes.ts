// A window stand-in for the embeds' message listeners, and the check of an
// activation's end by its watchdog.
import { expect, vi } from 'vitest';
import type { EmbedMessage, MessageSource } from '@/player/embeds/messages';

export class FakeMessages implements MessageSource {
  readonly listeners = new Set<(event: EmbedMessage) => void>();
  addEventListener(_type: 'message', listener: (event: EmbedMessage) => void): void {
    this.listeners.add(listener);
  }
  removeEventListener(_type: 'message', listener: (event: EmbedMessage) => void): void {
    this.listeners.delete(listener);
  }
  post(origin: string, data: unknown): void {
    for (const listener of [...this.listeners]) listener({ origin, data });
  }
}

export const YT = 'https://www.youtube-nocookie.com';
export const FB = 'https://www.facebook.com';

/**
 * Under fake timers: the activation fades `ms` from now and not a
 * millisecond sooner, and hands over 600 ms after the fade.
 */
export function expectFadeThenHandOver(calls: { fading: number; handOver: number }, ms: number): void {
  vi.advanceTimersByTime(ms - 1);
  expect(calls.fading).toBe(0);
  vi.advanceTimersByTime(1);
  expect(calls.fading).toBe(1);
  expect(calls.handOver).toBe(0);
  vi.advanceTimersByTime(600);
  expect(calls.handOver).toBe(1);
}
