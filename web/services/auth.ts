// The auth service: the Firebase app of the web UI, its authentication
// instance and the Google provider. Evaluated once per page load; everything
// that needs the signed-in user or the ID token goes through `zelmorAuth`.
import { getApps, initializeApp, type FirebaseApp, type FirebaseOptions } from 'firebase/app';
import { browserLocalPersistence, connectAuthEmulator, getAuth, GoogleAuthProvider, setPersistence } from 'firebase/auth';
import { settings } from '@/settings';
import { describeError } from './errors';

/** API key the app starts with when none is configured; calls that need a key then fail at Firebase. */
export const PLACEHOLDER_API_KEY = '__placeholder__';

const ANALYTICS_DELAY_MS = 100;

/** The Firebase options from the web configuration; an empty API key becomes the placeholder. */
export function firebaseOptions(config: FirebaseOptions): FirebaseOptions {
  const options: FirebaseOptions = { ...config };
  if (options.measurementId === undefined || options.measurementId === '') delete options.measurementId;
  if (!options.apiKey) options.apiKey = PLACEHOLDER_API_KEY;
  return options;
}

const app: FirebaseApp = getApps()[0] ?? initializeApp(firebaseOptions(settings.firebase));

export const zelmorAuth = getAuth(app);
if (settings.firebaseAuthEmulatorUrl !== '') {
  connectAuthEmulator(zelmorAuth, settings.firebaseAuthEmulatorUrl, { disableWarnings: true });
}

/** Resolves once local persistence is set, or once setting it failed; never rejects. */
export const persistenceReady: Promise<void> =
  typeof window === 'undefined'
    ? Promise.resolve()
    : setPersistence(zelmorAuth, browserLocalPersistence).catch((error: unknown) => {
        console.warn('[Zelmor] setPersistence failed, using default:', describeError(error));
      });

export const googleProvider = new GoogleAuthProvider();
googleProvider.addScope('email');
googleProvider.addScope('profile');
// The account chooser shows every time.
googleProvider.setCustomParameters({ prompt: 'select_account' });

if (typeof window !== 'undefined') {
  setTimeout(() => {
    import('firebase/analytics')
      .then(async ({ getAnalytics, isSupported }) => {
        if (await isSupported()) getAnalytics(app);
      })
      .catch(() => undefined);
  }, ANALYTICS_DELAY_MS);
}
