// The Firebase Auth emulator for the browser tests. The suite runs under
// `firebase emulators:exec --only auth` (see package.json's "e2e" script),
// which names the emulator's address in FIREBASE_AUTH_EMULATOR_HOST. Pages
// keep the shipped Firebase settings: the browser context sends the SDK's two
// auth hosts to the emulator instead.

import { forward } from './harness.mjs';

export const PROJECT_ID = 'demo-pavix';
const AUTH_HOSTS = /^https:\/\/(identitytoolkit|securetoken)\.googleapis\.com\//;

/** "http://host:port" of the running emulator; fails clearly outside `emulators:exec`. */
export function emulatorOrigin() {
  const host = process.env.FIREBASE_AUTH_EMULATOR_HOST;
  if (!host) {
    throw new Error('FIREBASE_AUTH_EMULATOR_HOST is not set: run the browser tests with `npm run e2e` (Firebase Auth emulator)');
  }
  return `http://${host}`;
}

/**
 * Routes the SDK's auth requests of every page of `context` to the emulator.
 * Resolves to a list that records each routed request's URL (without the key).
 */
export async function routeAuthToEmulator(context) {
  const origin = emulatorOrigin();
  const seen = [];
  await context.route(AUTH_HOSTS, async (route) => {
    const request = route.request();
    const url = new URL(request.url());
    seen.push(`${url.host}${url.pathname}`);
    const pageOrigin = (await request.headerValue('origin').catch(() => null)) ?? '*';
    await forward(route, `${origin}/${url.host}${url.pathname}${url.search}`, {
      headers: (response) => ({ ...response.headers(), 'access-control-allow-origin': pageOrigin }),
    });
  });
  return seen;
}

/** Removes every account of the emulator's project. */
export async function clearAccounts() {
  const response = await fetch(`${emulatorOrigin()}/emulator/v1/projects/${PROJECT_ID}/accounts`, { method: 'DELETE' });
  if (!response.ok) throw new Error(`clearing emulator accounts: ${response.status}`);
}

/** The emulator's accounts (local id, e-mail, display name). */
export async function listAccounts() {
  const response = await fetch(
    `${emulatorOrigin()}/identitytoolkit.googleapis.com/v1/projects/${PROJECT_ID}/accounts:query`,
    { method: 'POST', headers: { 'Content-Type': 'application/json', Authorization: 'Bearer owner' }, body: '{}' },
  );
  const body = await response.json();
  return body.userInfo ?? [];
}

/** An unsigned Google ID token as the emulator accepts it: the claims as JSON text. */
export function googleIdToken({ sub, email, name, picture }) {
  const claims = { sub, email };
  if (name !== undefined) claims.name = name;
  if (picture !== undefined) claims.picture = picture;
  return JSON.stringify(claims);
}

/** The landing page's fragment for a desktop sign-in with these claims. */
export function landingFragment(claims, accessToken = 'test-access-token') {
  return new URLSearchParams({ id_token: googleIdToken(claims), access_token: accessToken, email: claims.email ?? '' }).toString();
}

/**
 * Signs a user in to the emulator over REST (no browser) and answers the
 * ID token; the stand-in services check it as the real ones would.
 */
export async function emulatorIdToken(claims) {
  const postBody = new URLSearchParams({ id_token: googleIdToken(claims), access_token: 'x', providerId: 'google.com' }).toString();
  const response = await fetch(`${emulatorOrigin()}/identitytoolkit.googleapis.com/v1/accounts:signInWithIdp?key=test`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ requestUri: 'http://localhost', postBody, returnSecureToken: true }),
  });
  const body = await response.json();
  if (!body.idToken) throw new Error(`emulator sign-in failed: ${JSON.stringify(body)}`);
  return { idToken: body.idToken, localId: body.localId };
}
