// The URL fragment the desktop sign-in sends the landing page to: the tokens
// and e-mail address, or the error text of a failed attempt, form-encoded.

export interface AuthFragment {
  idToken: string;
  accessToken: string;
  email: string;
  /** The error text; empty when there is none. */
  error: string;
}

/** Reads the fragment (with or without its "#") the way `URLSearchParams` decodes it; absent keys are empty. */
export function parseAuthFragment(fragment: string): AuthFragment {
  const params = new URLSearchParams(fragment.startsWith('#') ? fragment.slice(1) : fragment);
  return {
    idToken: params.get('id_token') ?? '',
    accessToken: params.get('access_token') ?? '',
    email: params.get('email') ?? '',
    error: params.get('error') ?? '',
  };
}

/** True when the fragment carries a token, which must then leave the address and history. */
export function holdsToken(fragment: AuthFragment): boolean {
  return fragment.idToken !== '' || fragment.accessToken !== '';
}

export const MISSING_TOKEN_TEXT = 'Missing id_token or access_token in URL hash';

/** Shown when a link with tokens is opened outside the desktop window: nothing is signed in. */
export const NOT_DESKTOP_TEXT = {
  vi: 'Liên kết đăng nhập này chỉ dùng được trong ứng dụng Pavix Music trên máy tính. Không có tài khoản nào được đăng nhập.',
  en: 'This sign-in link only works inside the Pavix Music desktop app. No account was signed in.',
};
