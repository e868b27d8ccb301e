// A window stand-in for the embeds' message listeners.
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
