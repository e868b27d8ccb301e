import { describe, expect, it } from 'vitest';
import { holdsToken, parseAuthFragment } from '@/app/desktop-auth/fragment';
import {
  CAPACITOR_ALERT,
  credentialFailureAlert,
  credentialFailureText,
  OPEN_COMMAND_HINT,
  openCommandFailureAlert,
  popupFailureAlert,
} from '@/app/providers/authAlerts';
import { firebaseOptions, googleProvider, PLACEHOLDER_API_KEY, zelmorAuth } from '@/services/auth';
import { describeError } from '@/services/errors';

describe('landing-page fragment', () => {
  it.each([
    ['', { idToken: '', accessToken: '', email: '', error: '' }],
    [
      'error=OAuth%20timeout%3A%20browser%20did%20not%20complete%20login%20within%20120%20seconds',
      { idToken: '', accessToken: '', email: '', error: 'OAuth timeout: browser did not complete login within 120 seconds' },
    ],
    ['error=100%25%20done', { idToken: '', accessToken: '', email: '', error: '100% done' }],
    ['error=Token%20exchange%20error%3A%20x%20%E2%80%94%20', { idToken: '', accessToken: '', email: '', error: 'Token exchange error: x \u2014 ' }],
    ['id_token=abc&email=a%40b.c', { idToken: 'abc', accessToken: '', email: 'a@b.c', error: '' }],
    ['id_token=i&access_token=a&email=&error=', { idToken: 'i', accessToken: 'a', email: '', error: '' }],
    ['#id_token=i.j+k&access_token=a%2Bb&email=x+y%40z', { idToken: 'i.j k', accessToken: 'a+b', email: 'x y@z', error: '' }],
  ])('%j', (fragment, expected) => {
    expect(parseAuthFragment(fragment)).toEqual(expected);
  });

  it('names the fragments whose tokens must leave the address', () => {
    expect(holdsToken(parseAuthFragment('id_token=i&email=e'))).toBe(true);
    expect(holdsToken(parseAuthFragment('access_token=a'))).toBe(true);
    expect(holdsToken(parseAuthFragment('id_token=&access_token=&email=e'))).toBe(false);
    expect(holdsToken(parseAuthFragment('error=x'))).toBe(false);
  });
});

describe('sign-in alerts', () => {
  const authError = (code: string, message: string) => Object.assign(new Error(message), { code });

  it.each<[string, unknown, string]>([
    ['not configured', authError('auth/configuration-not-found', 'm'), '❌ Firebase chưa được cấu hình Google Authentication.'],
    ['blocked popup', authError('auth/popup-blocked', 'm'), 'Popup bị chặn. Vui lòng cho phép popup và thử lại.'],
    ['closed popup', authError('auth/popup-closed-by-user', 'm'), 'Đăng nhập bị hủy.'],
    ['cancelled popup', authError('auth/cancelled-popup-request', 'm'), 'Đăng nhập bị hủy.'],
    ['unauthorized domain', authError('auth/unauthorized-domain', 'm'), 'Domain không được ủy quyền trong Firebase Console.'],
    [
      'network failure',
      authError('auth/network-request-failed', 'Firebase: Error (auth/network-request-failed).'),
      'Lỗi: auth/network-request-failed \u2014 Firebase: Error (auth/network-request-failed).',
    ],
    ['no code', new Error('boom'), 'Lỗi: boom'],
    ['no code, no message', 'plain text', 'Lỗi: plain text'],
  ])('popup failure: %s', (_case, error, alert) => {
    expect(popupFailureAlert(error)).toBe(alert);
  });

  it.each<[string, unknown, string]>([
    ['a plain-text rejection as it is', 'Google OAuth not configured: set GOOGLE_OAUTH_CLIENT_ID', 'Google OAuth not configured: set GOOGLE_OAUTH_CLIENT_ID'],
    ['an error by its message', new Error('Failed to bind listener'), 'Failed to bind listener'],
    ['anything else as text', 42, '42'],
  ])('failed command: %s', (_case, error, line) => {
    const lines = openCommandFailureAlert(error).split('\n');
    expect(lines).toEqual(['Lỗi mở trình duyệt:', line, '', OPEN_COMMAND_HINT]);
    expect(OPEN_COMMAND_HINT).toContain('"shell:allow-open"');
  });

  it('credential failure: message, else code, else text', () => {
    expect(credentialFailureText(authError('auth/invalid-credential', 'Bad token'))).toBe('Bad token');
    expect(credentialFailureText({ code: 'auth/internal-error' })).toBe('auth/internal-error');
    expect(credentialFailureText('gone')).toBe('gone');
    expect(credentialFailureAlert('Bad token')).toBe('Đăng nhập thất bại!\n\nLỗi: Bad token\n\nVui lòng thử lại.');
    expect(CAPACITOR_ALERT).toBe('Đăng nhập thất bại: Capacitor not available');
  });

  it('logs errors by code and message only', () => {
    const error = Object.assign(new Error('Bad token'), { code: 'auth/x', customData: { _tokenResponse: { idToken: 'SECRET' } } });
    expect(describeError(error)).toBe('auth/x: Bad token');
    expect(describeError(new Error('m'))).toBe('m');
    expect(describeError('text')).toBe('text');
    expect(describeError({ idToken: 'SECRET' })).not.toContain('SECRET');
  });
});

describe('Firebase options', () => {
  const config = {
    apiKey: '',
    authDomain: 'd',
    projectId: 'p',
    storageBucket: 's',
    messagingSenderId: '1',
    appId: '1:1:web:0',
    measurementId: undefined,
  };

  it('starts with the placeholder key when none is configured and leaves an absent measurement id out', () => {
    const options = firebaseOptions(config);
    expect(options.apiKey).toBe(PLACEHOLDER_API_KEY);
    expect(PLACEHOLDER_API_KEY).toBe('__placeholder__');
    expect('measurementId' in options).toBe(false);
    expect(options.projectId).toBe('p');
  });

  it('keeps a configured key and measurement id', () => {
    const options = firebaseOptions({ ...config, apiKey: 'AIzaX', measurementId: 'G-1' });
    expect(options).toMatchObject({ apiKey: 'AIzaX', measurementId: 'G-1' });
  });

  it('the auth service starts its app with the placeholder key from the empty default settings', () => {
    expect(zelmorAuth.app.options.apiKey).toBe('__placeholder__');
    expect([...googleProvider.getScopes()].sort()).toEqual(['email', 'profile']);
    expect(googleProvider.getCustomParameters()).toEqual({ prompt: 'select_account' });
  });
});
