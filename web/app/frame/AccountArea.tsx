'use client';

import { useState } from 'react';
import { LogIn, LogOut } from 'lucide-react';
import type { User } from 'firebase/auth';
import { useLanguage } from '../providers/LanguageProvider';
import { useZelmorAuth } from '../providers/ZelmorAuthProvider';
import { noDragStyle, stopMouseDown } from './windowDrag';

/** The letter of the avatar's fallback: the display name's, else the e-mail's, else "U". */
export function avatarLetter(user: Pick<User, 'displayName' | 'email'>): string {
  const source = user.displayName || user.email || 'U';
  return source.charAt(0).toUpperCase();
}

/** The title bar's account area: the signed-in user with sign-out, or the login button. */
export function AccountArea() {
  const { user, isLoading, signIn, signOut } = useZelmorAuth();
  const { isVietnamese } = useLanguage();
  const [signingIn, setSigningIn] = useState(false);
  const [avatarFailed, setAvatarFailed] = useState(false);

  if (isLoading) {
    return <div className="h-6 w-6 animate-pulse rounded-full bg-white/15" data-account-placeholder="" />;
  }

  if (user) {
    const showPhoto = Boolean(user.photoURL) && !avatarFailed;
    return (
      <div className="flex items-center gap-2" data-account-user="">
        {showPhoto ? (
          // eslint-disable-next-line @next/next/no-img-element
          <img
            src={user.photoURL ?? ''}
            alt={user.displayName || 'User'}
            className="h-6 w-6 rounded-full object-cover"
            referrerPolicy="no-referrer"
            onError={() => setAvatarFailed(true)}
            data-account-avatar=""
          />
        ) : (
          <div
            className="flex h-6 w-6 items-center justify-center rounded-full bg-indigo-600 text-xs font-semibold text-white"
            data-account-letter=""
          >
            {avatarLetter(user)}
          </div>
        )}
        <span className="hidden max-w-[100px] truncate text-xs text-white/80 sm:inline" data-account-name="">
          {user.displayName || user.email}
        </span>
        <button
          type="button"
          title={isVietnamese ? 'Đăng xuất' : 'Sign out'}
          className="rounded-full p-1 text-white/60 hover:bg-white/10 hover:text-white"
          style={noDragStyle}
          onMouseDown={stopMouseDown}
          onClick={() => void signOut()}
        >
          <LogOut className="h-3.5 w-3.5" aria-hidden />
        </button>
      </div>
    );
  }

  const login = async () => {
    setSigningIn(true);
    setAvatarFailed(false);
    try {
      await signIn();
    } catch {
      // The auth provider has already told the user.
    } finally {
      setSigningIn(false);
    }
  };

  return (
    <button
      type="button"
      disabled={signingIn}
      className={`flex min-w-0 items-center gap-1 whitespace-nowrap rounded-full bg-indigo-600 px-2 py-1 text-xs font-semibold text-white hover:bg-indigo-500 sm:px-3${signingIn ? ' opacity-60' : ''}`}
      style={noDragStyle}
      onMouseDown={stopMouseDown}
      onClick={() => void login()}
      data-account-login=""
    >
      <LogIn className="h-3.5 w-3.5 shrink-0" aria-hidden />
      {/* The longer waiting text may end in an ellipsis on a phone rather than leave the screen. */}
      <span className="truncate">{signingIn ? (isVietnamese ? 'Đang đăng nhập...' : 'Signing in...') : isVietnamese ? 'Đăng nhập' : 'Login'}</span>
    </button>
  );
}
