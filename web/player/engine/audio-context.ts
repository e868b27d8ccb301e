// The page's one AudioContext, shared by the engine and the spectrum view,
// and the silent oscillator that keeps it from being suspended when idle.

export const AUDIO_CTX_READY_EVENT = 'audioCtxReady';

let sharedCtx: AudioContext | null = null;
let keepAliveStarted = false;

type AudioContextConstructor = new () => AudioContext;

function audioContextConstructor(): AudioContextConstructor | undefined {
  if (typeof window === 'undefined') return undefined;
  const w = window as unknown as {
    AudioContext?: AudioContextConstructor;
    webkitAudioContext?: AudioContextConstructor;
  };
  return w.AudioContext ?? w.webkitAudioContext;
}

/** The shared context, created when there is none or it was closed; none when it cannot be made. */
export function getAudioCtx(): AudioContext | null {
  if (sharedCtx && sharedCtx.state !== 'closed') return sharedCtx;
  sharedCtx = null;
  const Ctor = audioContextConstructor();
  if (!Ctor) return null;
  try {
    sharedCtx = new Ctor();
  } catch {
    sharedCtx = null;
  }
  return sharedCtx;
}

/** The existing context, or none; a closed one is forgotten. */
export function currentAudioCtx(): AudioContext | null {
  if (sharedCtx && sharedCtx.state === 'closed') sharedCtx = null;
  return sharedCtx;
}

/** Starts a muted oscillator into the running context, once per page. */
function startKeepAlive(ctx: AudioContext): void {
  if (keepAliveStarted) return;
  try {
    const gain = ctx.createGain();
    gain.gain.value = 0;
    gain.connect(ctx.destination);
    const oscillator = ctx.createOscillator();
    oscillator.connect(gain);
    oscillator.start();
    keepAliveStarted = true;
  } catch {
    // Tried again the next time the context is known to run.
  }
}

function announceReady(ctx: AudioContext): void {
  startKeepAlive(ctx);
  window.dispatchEvent(new Event(AUDIO_CTX_READY_EVENT));
}

/** Starts or resumes the shared context and announces it with "audioCtxReady". */
export function resumeVisualizerCtx(): void {
  const ctx = getAudioCtx();
  if (!ctx) return;
  if (ctx.state === 'running') {
    announceReady(ctx);
    return;
  }
  ctx.resume().then(
    () => announceReady(ctx),
    () => undefined,
  );
}

/** Resumes a shared context that exists and is not running; failures ignored. */
export function resumeSuspendedCtx(): void {
  const ctx = currentAudioCtx();
  if (ctx && ctx.state !== 'running') ctx.resume().catch(() => undefined);
}
