// Test page of the sign-in state and the service clients: the real auth
// service and provider and the two clients, driven by the browser tests
// through window.__svc.
import { useEffect } from 'react';
import { createRoot } from 'react-dom/client';
import { GoogleAuthProvider, signInWithCredential, signOut } from 'firebase/auth';
import { persistenceReady, zelmorAuth } from '@/services/auth';
import { useZelmorAuth, ZelmorAuthProvider, type ZelmorAuthContextValue } from '@/app/providers/ZelmorAuthProvider';
import * as community from '@/services/community';
import * as ai from '@/services/ai';

interface Harness {
  /** Signs in with a Google credential (the emulator takes the claims as JSON text). */
  signIn(idToken: string, accessToken: string): Promise<string>;
  signOut(): Promise<void>;
  /** The current user's ID token, without a refresh. */
  currentToken(): Promise<string | null>;
  auth(): ZelmorAuthContextValue;
  /** Runs an async call and answers its value, or the message of its error as { error }. */
  settle<T>(call: () => Promise<T>): Promise<{ value?: T; error?: string }>;
  community: typeof community;
  ai: typeof ai;
  /** How many "music-playlists-updated" events have fired. */
  updates: number;
}

declare global {
  interface Window {
    __svc: Harness;
  }
}

let latest: ZelmorAuthContextValue | null = null;

window.__svc = {
  community,
  ai,
  updates: 0,
  async signIn(idToken, accessToken) {
    await persistenceReady;
    const result = await signInWithCredential(zelmorAuth, GoogleAuthProvider.credential(idToken, accessToken));
    return result.user.uid;
  },
  signOut: () => signOut(zelmorAuth),
  currentToken: async () => (zelmorAuth.currentUser ? zelmorAuth.currentUser.getIdToken() : null),
  auth: () => {
    if (!latest) throw new Error('provider not mounted');
    return latest;
  },
  async settle(call) {
    try {
      return { value: await call() };
    } catch (error) {
      return { error: error instanceof Error ? error.message : String(error) };
    }
  },
};

window.addEventListener(community.PLAYLISTS_UPDATED_EVENT, () => {
  window.__svc.updates += 1;
});

function Probe() {
  const auth = useZelmorAuth();
  latest = auth;
  useEffect(() => {
    if (auth.isInitialized) document.body.dataset.ready = 'true';
  }, [auth.isInitialized]);
  return <p data-user={auth.user?.email ?? ''}>{auth.user?.email ?? 'signed out'}</p>;
}

createRoot(document.getElementById('root') as HTMLElement).render(
  <ZelmorAuthProvider>
    <Probe />
  </ZelmorAuthProvider>,
);
