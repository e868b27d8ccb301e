// Reading window messages of the embeds: the listener surface the
// activations use, and the payload readers that never throw.

/** The part of a window "message" event the embeds read. */
export interface EmbedMessage {
  origin: string;
  data: unknown;
}

/** Where an activation listens for messages (the window in the app). */
export interface MessageSource {
  addEventListener(type: 'message', listener: (event: EmbedMessage) => void): void;
  removeEventListener(type: 'message', listener: (event: EmbedMessage) => void): void;
}

/** Longer payloads are ignored rather than parsed or searched. */
export const MAX_PAYLOAD_CHARS = 1_000_000;

export type Payload = Record<string, unknown>;

/** A text payload parsed as JSON, any other object taken as it is; none when it is neither. */
export function parsePayload(data: unknown): Payload | null {
  let value: unknown = data;
  if (typeof data === 'string') {
    if (data.length > MAX_PAYLOAD_CHARS) return null;
    try {
      value = JSON.parse(data);
    } catch {
      return null;
    }
  }
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Payload) : null;
}

/** A payload as text: text as it is, anything else serialised as JSON; none when that fails. */
export function payloadText(data: unknown): string | null {
  let text: unknown = data;
  if (typeof data !== 'string') {
    try {
      text = JSON.stringify(data);
    } catch {
      return null;
    }
  }
  return typeof text === 'string' && text.length <= MAX_PAYLOAD_CHARS ? text : null;
}

/** A code given as a number or as digit text, as a number; none otherwise. */
export function codeNumber(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  if (typeof value === 'string' && /^\s*-?\d+\s*$/.test(value)) return Number(value);
  return null;
}

/** A finite number, or none. */
export function finiteNumber(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

/** The page's window as a message source (touched only when an activation runs). */
export const windowMessages: MessageSource = {
  addEventListener: (type, listener) => window.addEventListener(type, listener as (event: MessageEvent) => void),
  removeEventListener: (type, listener) => window.removeEventListener(type, listener as (event: MessageEvent) => void),
};
