'use client';

// The landing page of a desktop sign-in: the shell loads it with the Google
// tokens (or the error of a failed attempt) in the URL fragment; it signs in
// to Firebase with them and returns to the player.
import { useEffect, useRef, useState, type CSSProperties } from 'react';
import { useRouter } from 'next/navigation';
import { GoogleAuthProvider, signInWithCredential } from 'firebase/auth';
import { persistenceReady, zelmorAuth } from '@/services/auth';
import { isDesktopShell } from '@/shell/ipc';
import { useLanguage } from '../providers/LanguageProvider';
import { holdsToken, MISSING_TOKEN_TEXT, NOT_DESKTOP_TEXT, parseAuthFragment } from './fragment';

type View = 'loading' | 'success' | 'error';

/** The error view's text: a fragment's or Firebase's own, or ours for a token link opened outside the app. */
type Message = { kind: 'text'; text: string } | { kind: 'notDesktop' };

const REDIRECT_DELAY_MS = 800;

function messageOrText(error: unknown): string {
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === 'string' && message !== '' ? message : String(error);
}

const pageStyle: CSSProperties = {
  minHeight: '100vh',
  background: '#06060f',
  color: 'white',
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
  fontFamily: '-apple-system, BlinkMacSystemFont, sans-serif',
};
const centred: CSSProperties = { textAlign: 'center' };
const bigIcon: CSSProperties = { fontSize: 48, marginBottom: 16 };
const heading: CSSProperties = { fontSize: 20, fontWeight: 600 };
const note: CSSProperties = { color: '#9ca3af' };
const spinner: CSSProperties = {
  width: 48,
  height: 48,
  border: '3px solid #6366f1',
  borderTopColor: 'transparent',
  borderRadius: '50%',
  animation: 'spin 0.8s linear infinite',
  margin: '0 auto 16px',
};
const messageBox: CSSProperties = {
  background: '#1f2937',
  padding: '12px 16px',
  borderRadius: 8,
  color: '#fca5a5',
  fontSize: 12,
  textAlign: 'left',
  wordBreak: 'break-word',
  whiteSpace: 'pre-wrap',
};
const homeButton: CSSProperties = {
  marginTop: 16,
  padding: '10px 24px',
  background: '#6366f1',
  color: 'white',
  border: 'none',
  borderRadius: 8,
  cursor: 'pointer',
  fontSize: 14,
  fontWeight: 600,
};

export default function DesktopAuthPage() {
  const router = useRouter();
  const { isVietnamese } = useLanguage();
  const [view, setView] = useState<View>('loading');
  const [message, setMessage] = useState<Message>({ kind: 'text', text: '' });
  const [account, setAccount] = useState('');
  const started = useRef(false);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    if (started.current) return;
    started.current = true;

    const raw = window.location.hash.replace(/^#/, '');
    if (raw === '') {
      router.replace('/');
      return;
    }
    const fragment = parseAuthFragment(raw);
    // Tokens leave the address bar and the history before anything else happens.
    if (holdsToken(fragment)) window.history.replaceState(null, '', '/desktop-auth');

    if (fragment.error !== '') {
      setMessage({ kind: 'text', text: fragment.error });
      setView('error');
      return;
    }
    setAccount(fragment.email);
    if (fragment.idToken === '' || fragment.accessToken === '') {
      setMessage({ kind: 'text', text: MISSING_TOKEN_TEXT });
      setView('error');
      return;
    }
    // Only the desktop window arrives here with its own tokens; in a browser
    // the popup signs in, so a token link there would sign the visitor into
    // someone else's account.
    if (!isDesktopShell()) {
      setMessage({ kind: 'notDesktop' });
      setView('error');
      return;
    }

    void (async () => {
      try {
        await persistenceReady;
        const credential = GoogleAuthProvider.credential(fragment.idToken, fragment.accessToken);
        const result = await signInWithCredential(zelmorAuth, credential);
        console.log('✅ [desktop-auth] signInWithCredential success:', result.user.email ?? '');
        if (!mounted.current) return;
        setView('success');
        setTimeout(() => {
          if (mounted.current) router.replace('/');
        }, REDIRECT_DELAY_MS);
      } catch (error) {
        const text = messageOrText(error);
        console.error('❌ [desktop-auth] signInWithCredential failed:', text);
        if (!mounted.current) return;
        setMessage({ kind: 'text', text });
        setView('error');
      }
    })();
  }, [router]);

  if (view === 'success') {
    return (
      <div style={pageStyle}>
        <div style={centred}>
          <div style={bigIcon}>✅</div>
          <h2 style={{ ...heading, color: '#6366f1', marginBottom: 8 }}>Đăng nhập thành công!</h2>
          <p style={note}>Đang chuyển hướng về Pavix Music...</p>
        </div>
      </div>
    );
  }

  if (view === 'error') {
    const text = message.kind === 'notDesktop' ? (isVietnamese ? NOT_DESKTOP_TEXT.vi : NOT_DESKTOP_TEXT.en) : message.text;
    return (
      <div style={pageStyle}>
        <div style={{ ...centred, maxWidth: 480, padding: '0 24px' }}>
          <div style={bigIcon}>❌</div>
          <h2 style={{ ...heading, color: '#ef4444', marginBottom: 12 }}>Đăng nhập thất bại</h2>
          <pre style={messageBox} data-auth-message="">
            {text}
          </pre>
          <button type="button" style={homeButton} onClick={() => router.replace('/')}>
            Về trang chủ
          </button>
        </div>
      </div>
    );
  }

  return (
    <div style={pageStyle}>
      <style>{'@keyframes spin{to{transform:rotate(360deg)}}'}</style>
      <div style={centred}>
        <div style={spinner} />
        <h2 style={{ ...heading, color: '#6366f1', marginBottom: 8 }}>Đang đăng nhập...</h2>
        <p style={note}>{account !== '' ? `Tài khoản: ${account}` : 'Đang xử lý...'}</p>
      </div>
    </div>
  );
}
