'use client';

// The signed-in state of the web UI: the current Firebase user, sign-in
// (the system browser through the desktop shell, or Google's popup in a
// browser), sign-out and a freshly refreshed ID token. Console lines never
// carry a token or a user object: users are named by their e-mail address,
// errors by code and message.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import {
  GoogleAuthProvider,
  onAuthStateChanged,
  signInWithCredential,
  signInWithPopup,
  signOut as firebaseSignOut,
  type User,
} from 'firebase/auth';
import { googleProvider, persistenceReady, zelmorAuth } from '@/services/auth';
import { describeError } from '@/services/errors';
import {
  CAPACITOR_ALERT,
  credentialFailureAlert,
  credentialFailureText,
  openCommandFailureAlert,
  popupFailureAlert,
} from './authAlerts';

export interface ZelmorAuthContextValue {
  user: User | null;
  /** False until Firebase has reported the auth state once. */
  isInitialized: boolean;
  /** True while a sign-in or sign-out started here is under way. */
  isLoading: boolean;
  signIn: () => Promise<void>;
  signOut: () => Promise<void>;
  refreshProfile: () => Promise<void>;
  /** The current user's ID token, refreshed now. */
  getValidToken: () => Promise<string>;
}

/** The tokens the desktop sign-in hands over (snake case, as the native side names them). */
export interface DesktopAuthResult {
  id_token: string;
  access_token: string;
  email: string;
}

export const AUTH_OK_KEY = '__zelmor_auth_ok';
export const AUTH_ERROR_KEY = '__zelmor_auth_error';
export const AUTH_READY_EVENT = 'zelmor-auth-ready';
export const AUTH_ERROR_EVENT = 'zelmor-auth-error';

/** How long a desktop sign-in may stay under way without an answer. */
export const DESKTOP_SIGN_IN_TIMEOUT_MS = 90_000;
/** ID tokens live an hour; they are refreshed before that. */
export const TOKEN_REFRESH_INTERVAL_MS = 3_000_000;

interface CapacitorGlobal {
  isNativePlatform?: () => boolean;
}

declare global {
  interface Window {
    Capacitor?: CapacitorGlobal;
  }
}

/**
 * Whether sign-in goes through the desktop shell: its flag is truthy or its
 * IPC bridge is there. (The update check keeps the stricter `isDesktopShell`.)
 */
export function isDesktopSignInHost(): boolean {
  if (typeof window === 'undefined') return false;
  return Boolean(window.__PAVIX_DESKTOP__) || window.__PAVIX_IPC__ !== undefined;
}

function isNativeMobileHost(): boolean {
  try {
    return window.Capacitor?.isNativePlatform?.() === true;
  } catch {
    return false;
  }
}

function showAlert(text: string): void {
  try {
    window.alert(text);
  } catch {
    // No dialog available: the console line already tells.
  }
}

function store(key: string, value: string | null): void {
  try {
    if (value === null) window.localStorage.removeItem(key);
    else window.localStorage.setItem(key, value);
  } catch {
    // Storage unavailable: these keys are informational only.
  }
}

const ZelmorAuthContext = createContext<ZelmorAuthContextValue | null>(null);

export function ZelmorAuthProvider({ children }: { children: ReactNode }) {
  const [user, setUser] = useState<User | null>(null);
  const [isInitialized, setIsInitialized] = useState(false);
  const [isLoading, setLoadingState] = useState(false);
  const loadingRef = useRef(false);
  const handled = useRef(false);
  const mounted = useRef(true);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  const setIsLoading = useCallback((value: boolean) => {
    loadingRef.current = value;
    if (mounted.current) setLoadingState(value);
  }, []);

  const signInWithDesktopResult = useCallback(
    async (detail: DesktopAuthResult) => {
      if (handled.current) {
        console.log('⏭️ [Desktop] Auth already handled, skipping duplicate');
        return;
      }
      handled.current = true;
      const email = typeof detail?.email === 'string' ? detail.email : '';
      console.log('🖥️ [Desktop] Signing in with credential for:', email);
      try {
        await persistenceReady;
        const credential = GoogleAuthProvider.credential(detail.id_token, detail.access_token);
        const result = await signInWithCredential(zelmorAuth, credential);
        console.log('✅ [Desktop] signInWithCredential success:', result.user.email ?? '');
        store(AUTH_OK_KEY, result.user.email || '1');
        store(AUTH_ERROR_KEY, null);
        if (mounted.current) setUser(result.user);
        setIsLoading(false);
      } catch (error) {
        handled.current = false;
        const message = credentialFailureText(error);
        console.error('❌ [Desktop] signInWithCredential failed:', message);
        store(AUTH_ERROR_KEY, message);
        showAlert(credentialFailureAlert(message));
        setIsLoading(false);
      }
    },
    [setIsLoading],
  );

  useEffect(() => {
    mounted.current = true;
    const pending = timers.current;
    const unsubscribe = onAuthStateChanged(zelmorAuth, (next) => {
      setUser(next);
      setIsInitialized(true);
    });

    const onReady = (event: Event) => {
      const detail = (event as CustomEvent<DesktopAuthResult>).detail;
      console.log('🖥️ [Desktop] window zelmor-auth-ready received (eval path):', detail?.email ?? '');
      void signInWithDesktopResult(detail);
    };
    const onError = (event: Event) => {
      const text = String((event as CustomEvent<unknown>).detail ?? '');
      console.error('❌ [Desktop] window zelmor-auth-error received:', text);
      store(AUTH_ERROR_KEY, text);
      setIsLoading(false);
    };
    const desktop = isDesktopSignInHost();
    if (desktop) {
      window.addEventListener(AUTH_READY_EVENT, onReady);
      window.addEventListener(AUTH_ERROR_EVENT, onError);
    }

    const refresh = setInterval(() => {
      const current = zelmorAuth.currentUser;
      if (!current) return;
      current.getIdToken(true).catch((error: unknown) => {
        console.error('❌ Auto token refresh failed:', describeError(error));
      });
    }, TOKEN_REFRESH_INTERVAL_MS);

    return () => {
      mounted.current = false;
      unsubscribe();
      clearInterval(refresh);
      for (const timer of pending) clearTimeout(timer);
      pending.clear();
      if (desktop) {
        window.removeEventListener(AUTH_READY_EVENT, onReady);
        window.removeEventListener(AUTH_ERROR_EVENT, onError);
      }
    };
  }, [setIsLoading, signInWithDesktopResult]);

  const signIn = useCallback(async () => {
    setIsLoading(true);
    const desktop = isDesktopSignInHost();
    console.log(
      '[Auth] signIn: desktop =',
      desktop,
      '| __PAVIX_DESKTOP__ =',
      Boolean(window.__PAVIX_DESKTOP__),
      '| __PAVIX_IPC__ =',
      window.__PAVIX_IPC__ !== undefined,
    );

    if (desktop) {
      console.log('🖥️ [Desktop] invoking open_google_auth');
      try {
        const ipc = await import('@/shell/ipc');
        await ipc.invoke('open_google_auth');
        console.log('✅ open_google_auth invoked — system browser should open');
        const timer = setTimeout(() => {
          timers.current.delete(timer);
          if (!loadingRef.current) return;
          console.warn('⏱ Desktop OAuth timeout — resetting loading state');
          setIsLoading(false);
        }, DESKTOP_SIGN_IN_TIMEOUT_MS);
        timers.current.add(timer);
      } catch (error) {
        console.error('❌ invoke open_google_auth failed:', describeError(error));
        showAlert(openCommandFailureAlert(error));
        setIsLoading(false);
      }
      return;
    }

    if (isNativeMobileHost()) {
      console.error('❌ [Capacitor] Native Google Auth failed:', 'Capacitor not available');
      showAlert(CAPACITOR_ALERT);
      setIsLoading(false);
      return;
    }

    try {
      console.log('🌐 Web path: using signInWithPopup');
      const result = await signInWithPopup(zelmorAuth, googleProvider);
      console.log('✅ Sign-in successful:', result.user.email ?? '');
      if (mounted.current) setUser(result.user);
    } catch (error) {
      console.error('❌ Sign-in failed:', describeError(error));
      showAlert(popupFailureAlert(error));
      throw error;
    } finally {
      setIsLoading(false);
    }
  }, [setIsLoading]);

  const signOut = useCallback(async () => {
    setIsLoading(true);
    try {
      await firebaseSignOut(zelmorAuth);
      if (mounted.current) setUser(null);
    } catch (error) {
      console.error('Sign out failed:', describeError(error));
    } finally {
      setIsLoading(false);
    }
  }, [setIsLoading]);

  const refreshProfile = useCallback(async () => {
    console.log('Refreshing profile...');
  }, []);

  const getValidToken = useCallback(async () => {
    const current = zelmorAuth.currentUser;
    if (!current) throw new Error('User not authenticated');
    try {
      return await current.getIdToken(true);
    } catch (error) {
      console.error('❌ Failed to get valid token:', describeError(error));
      throw new Error('Failed to refresh authentication token');
    }
  }, []);

  const value = useMemo<ZelmorAuthContextValue>(
    () => ({ user, isInitialized, isLoading, signIn, signOut, refreshProfile, getValidToken }),
    [user, isInitialized, isLoading, signIn, signOut, refreshProfile, getValidToken],
  );
  return <ZelmorAuthContext.Provider value={value}>{children}</ZelmorAuthContext.Provider>;
}

export function useZelmorAuth(): ZelmorAuthContextValue {
  const value = useContext(ZelmorAuthContext);
  if (!value) throw new Error('useZelmorAuth must be used within a ZelmorAuthProvider');
  return value;
}
