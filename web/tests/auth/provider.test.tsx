// The auth provider's own logic over a stand-in of the Firebase calls: the
// desktop sign-in's events, time-out and alerts, the Capacitor and popup
// paths, and the console lines, which never carry a token. The real SDK
// against the Auth emulator is exercised by the browser tests.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render } from '@testing-library/react';

const fake = vi.hoisted(() => ({
  currentUser: null as unknown,
  authListener: null as null | ((user: unknown) => void),
  signInWithCredential: vi.fn(),
  signInWithPopup: vi.fn(),
  signOut: vi.fn(),
}));

vi.mock('@/services/auth', () => ({
  zelmorAuth: {
    get currentUser() {
      return fake.currentUser;
    },
  },
  googleProvider: { providerId: 'google.com' },
  persistenceReady: Promise.resolve(),
}));

vi.mock('firebase/auth', () => ({
  GoogleAuthProvider: { credential: (idToken: string, accessToken: string) => ({ idToken, accessToken }) },
  onAuthStateChanged: (_auth: unknown, listener: (user: unknown) => void) => {
    fake.authListener = listener;
    listener(null);
    return () => {
      fake.authListener = null;
    };
  },
  signInWithCredential: fake.signInWithCredential,
  signInWithPopup: fake.signInWithPopup,
  signOut: fake.signOut,
}));

import {
  DESKTOP_SIGN_IN_TIMEOUT_MS,
  useZelmorAuth,
  ZelmorAuthProvider,
  type ZelmorAuthContextValue,
} from '@/app/providers/ZelmorAuthProvider';

const ID_TOKEN = 'eyJ-secret-id-token';
const ACCESS_TOKEN = 'ya29.secret-access-token';
const tokens = { id_token: ID_TOKEN, access_token: ACCESS_TOKEN, email: 'ana@example.com' };
const user = (email: string) => ({ uid: 'u1', email, displayName: 'Ana', photoURL: null, getIdToken: vi.fn() });

let auth: ZelmorAuthContextValue;
let alerts: string[];
let logs: unknown[][];

function Probe() {
  auth = useZelmorAuth();
  return null;
}

function mount() {
  render(
    <ZelmorAuthProvider>
      <Probe />
    </ZelmorAuthProvider>,
  );
}

const dispatch = async (type: string, detail: unknown) => {
  await act(async () => {
    window.dispatchEvent(new CustomEvent(type, { detail }));
    await Promise.resolve();
  });
};
const logText = () => logs.map((args) => args.map(String).join(' '));

beforeEach(() => {
  localStorage.clear();
  alerts = [];
  logs = [];
  fake.currentUser = null;
  vi.spyOn(window, 'alert').mockImplementation((text?: unknown) => void alerts.push(String(text)));
  for (const level of ['log', 'warn', 'error', 'info', 'debug'] as const) {
    vi.spyOn(console, level).mockImplementation((...args: unknown[]) => void logs.push(args));
  }
});

afterEach(() => {
  // No console line of any case carries a token or an object (a user or an error can hold tokens).
  for (const args of logs) {
    for (const arg of args) {
      expect(['string', 'boolean', 'number']).toContain(typeof arg);
      expect(String(arg)).not.toContain(ID_TOKEN);
      expect(String(arg)).not.toContain(ACCESS_TOKEN);
    }
  }
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  fake.signInWithCredential.mockReset();
  fake.signInWithPopup.mockReset();
  fake.signOut.mockReset();
  delete window.__PAVIX_IPC__;
  delete window.__PAVIX_DESKTOP__;
  delete window.Capacitor;
});

it('useZelmorAuth outside the provider throws', () => {
  const Lonely = () => {
    useZelmorAuth();
    return null;
  };
  expect(() => render(<Lonely />)).toThrow('useZelmorAuth must be used within a ZelmorAuthProvider');
});

it('starts signed out and reports the first auth state', () => {
  mount();
  expect(auth.user).toBeNull();
  expect(auth.isInitialized).toBe(true);
  expect(auth.isLoading).toBe(false);
});

describe('desktop sign-in', () => {
  function desktop(invoke: (cmd: string) => Promise<unknown>) {
    const spy = vi.fn(invoke);
    window.__PAVIX_IPC__ = { invoke: spy };
    return spy;
  }

  it('invokes open_google_auth and gives up waiting 90,000 ms after the answer', async () => {
    vi.useFakeTimers();
    const invoke = desktop(async () => null);
    mount();
    await act(async () => {
      await auth.signIn();
    });
    expect(invoke).toHaveBeenCalledWith('open_google_auth', undefined);
    expect(auth.isLoading).toBe(true);
    expect(logText()).toContain('✅ open_google_auth invoked — system browser should open');
    await act(async () => {
      vi.advanceTimersByTime(DESKTOP_SIGN_IN_TIMEOUT_MS - 1);
    });
    expect(auth.isLoading).toBe(true);
    await act(async () => {
      vi.advanceTimersByTime(1);
    });
    expect(auth.isLoading).toBe(false);
    expect(logText()).toContain('⏱ Desktop OAuth timeout — resetting loading state');
  });

  it('a zelmor-auth-error event ends the wait and stores its text; the time-out then stays silent', async () => {
    vi.useFakeTimers();
    window.__PAVIX_DESKTOP__ = true;
    desktop(async () => null);
    mount();
    await act(async () => {
      await auth.signIn();
    });
    await dispatch('zelmor-auth-error', 'Token exchange error: denied');
    expect(auth.isLoading).toBe(false);
    expect(localStorage.getItem('__zelmor_auth_error')).toBe('Token exchange error: denied');
    expect(logText()).toContain('❌ [Desktop] window zelmor-auth-error received: Token exchange error: denied');
    await act(async () => {
      vi.advanceTimersByTime(DESKTOP_SIGN_IN_TIMEOUT_MS);
    });
    expect(logText().some((line) => line.startsWith('⏱'))).toBe(false);
  });

  it('a rejected command shows its text on the alert\'s second line and stops loading at once', async () => {
    desktop(() => Promise.reject('Google OAuth not configured: set GOOGLE_OAUTH_CLIENT_ID'));
    mount();
    await act(async () => {
      await auth.signIn();
    });
    expect(auth.isLoading).toBe(false);
    expect(alerts).toHaveLength(1);
    const lines = alerts[0].split('\n');
    expect(lines[0]).toBe('Lỗi mở trình duyệt:');
    expect(lines[1]).toBe('Google OAuth not configured: set GOOGLE_OAUTH_CLIENT_ID');
    expect(logText()).toContain('❌ invoke open_google_auth failed: Google OAuth not configured: set GOOGLE_OAUTH_CLIENT_ID');
  });

  it('two ready events sign in once; the second only writes the skip line', async () => {
    window.__PAVIX_DESKTOP__ = true;
    fake.signInWithCredential.mockResolvedValue({ user: user('ana@example.com') });
    mount();
    await dispatch('zelmor-auth-ready', tokens);
    await dispatch('zelmor-auth-ready', tokens);
    expect(fake.signInWithCredential).toHaveBeenCalledTimes(1);
    expect(fake.signInWithCredential.mock.calls[0][1]).toEqual({ idToken: ID_TOKEN, accessToken: ACCESS_TOKEN });
    expect(auth.user).toMatchObject({ email: 'ana@example.com' });
    expect(localStorage.getItem('__zelmor_auth_ok')).toBe('ana@example.com');
    expect(logText()).toContain('⏭️ [Desktop] Auth already handled, skipping duplicate');
    expect(logText()).toContain('✅ [Desktop] signInWithCredential success: ana@example.com');
  });

  it('a failed ready event alerts and stores the text; the next one is tried again and clears it', async () => {
    window.__PAVIX_DESKTOP__ = true;
    fake.signInWithCredential
      .mockRejectedValueOnce(Object.assign(new Error('Firebase: Error (auth/invalid-credential).'), { code: 'auth/invalid-credential' }))
      .mockResolvedValueOnce({ user: user('') });
    mount();
    await dispatch('zelmor-auth-ready', tokens);
    expect(alerts).toEqual(['Đăng nhập thất bại!\n\nLỗi: Firebase: Error (auth/invalid-credential).\n\nVui lòng thử lại.']);
    expect(localStorage.getItem('__zelmor_auth_error')).toBe('Firebase: Error (auth/invalid-credential).');
    expect(auth.user).toBeNull();

    await dispatch('zelmor-auth-ready', tokens);
    expect(fake.signInWithCredential).toHaveBeenCalledTimes(2);
    expect(localStorage.getItem('__zelmor_auth_ok')).toBe('1'); // the user has no e-mail address
    expect(localStorage.getItem('__zelmor_auth_error')).toBeNull();
    expect(auth.isLoading).toBe(false);
  });

  it('outside the desktop shell the window events are not listened to', async () => {
    mount();
    await dispatch('zelmor-auth-ready', tokens);
    expect(fake.signInWithCredential).not.toHaveBeenCalled();
  });
});

describe('browser sign-in', () => {
  it('on a native mobile host fails at once with the Capacitor alert', async () => {
    window.Capacitor = { isNativePlatform: () => true };
    mount();
    await act(async () => {
      await auth.signIn();
    });
    expect(alerts).toEqual(['Đăng nhập thất bại: Capacitor not available']);
    expect(fake.signInWithPopup).not.toHaveBeenCalled();
    expect(auth.isLoading).toBe(false);
  });

  it('a closed popup alerts, then signIn rejects with the same error', async () => {
    const closed = Object.assign(new Error('Firebase: Error (auth/popup-closed-by-user).'), { code: 'auth/popup-closed-by-user' });
    fake.signInWithPopup.mockRejectedValue(closed);
    mount();
    let rejected: unknown;
    await act(async () => {
      await auth.signIn().catch((error: unknown) => {
        rejected = error;
      });
    });
    expect(rejected).toBe(closed);
    expect(alerts).toEqual(['Đăng nhập bị hủy.']);
    expect(auth.isLoading).toBe(false);
  });

  it('a successful popup sets the user and logs the e-mail address', async () => {
    fake.signInWithPopup.mockResolvedValue({ user: user('bo@example.com') });
    mount();
    await act(async () => {
      await auth.signIn();
    });
    expect(auth.user).toMatchObject({ email: 'bo@example.com' });
    expect(logText()).toContain('✅ Sign-in successful: bo@example.com');
  });
});

describe('sign-out and tokens', () => {
  it('a failed sign-out keeps the user and never rejects', async () => {
    fake.signOut.mockRejectedValue(new Error('offline'));
    mount();
    act(() => fake.authListener?.(user('ana@example.com')));
    await act(async () => {
      await auth.signOut();
    });
    expect(auth.user).toMatchObject({ email: 'ana@example.com' });
    expect(auth.isLoading).toBe(false);
    expect(logText()).toContain('Sign out failed: offline');
  });

  it('the periodic refresh forces a new token every 50 minutes while someone is signed in', async () => {
    vi.useFakeTimers();
    const signedIn = user('ana@example.com');
    signedIn.getIdToken.mockRejectedValue(Object.assign(new Error('net'), { code: 'auth/network-request-failed' }));
    mount();
    await act(async () => {
      vi.advanceTimersByTime(3_000_000);
    });
    expect(signedIn.getIdToken).not.toHaveBeenCalled();
    fake.currentUser = signedIn;
    await act(async () => {
      vi.advanceTimersByTime(3_000_000);
    });
    expect(signedIn.getIdToken).toHaveBeenCalledWith(true);
    expect(logText()).toContain('❌ Auto token refresh failed: auth/network-request-failed: net');
  });
});
