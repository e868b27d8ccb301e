// First run of the local-files window test: a signed-in user is stored the
// way the Firebase SDK keeps it (IndexedDB, local persistence), with an
// unsigned ID token of the emulator's demo project that the community
// stand-in accepts. The next run of the program starts signed in, with
// shuffle off. Answers the token.
const base64url = (value) => btoa(JSON.stringify(value)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
const seconds = Math.floor(Date.now() / 1000);
const claims = {
  iss: 'https://securetoken.google.com/demo-pavix',
  aud: 'demo-pavix',
  auth_time: seconds,
  user_id: UID,
  sub: UID,
  iat: seconds,
  exp: seconds + 3600,
  email: EMAIL,
  email_verified: true,
  firebase: { identities: { email: [EMAIL] }, sign_in_provider: 'google.com' },
};
const token = `${base64url({ alg: 'none', typ: 'JWT' })}.${base64url(claims)}.`;
const user = {
  uid: UID,
  email: EMAIL,
  emailVerified: true,
  displayName: 'Local Files',
  isAnonymous: false,
  providerData: [{ providerId: 'google.com', uid: `google-${UID}`, displayName: 'Local Files', email: EMAIL, phoneNumber: null, photoURL: null }],
  stsTokenManager: { refreshToken: 'stand-in-refresh', accessToken: token, expirationTime: Date.now() + 3600 * 1000 },
  createdAt: String(Date.now()),
  lastLoginAt: String(Date.now()),
  // The web UI's build sets no Firebase key: the SDK then keys its record by the placeholder.
  apiKey: '__placeholder__',
  appName: '[DEFAULT]',
};
await new Promise((resolve, reject) => {
  const open = indexedDB.open('firebaseLocalStorageDb', 1);
  open.onupgradeneeded = () => open.result.createObjectStore('firebaseLocalStorage', { keyPath: 'fbase_key' });
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const transaction = open.result.transaction('firebaseLocalStorage', 'readwrite');
    transaction.objectStore('firebaseLocalStorage').put({ fbase_key: 'firebase:authUser:__placeholder__:[DEFAULT]', value: user });
    transaction.oncomplete = () => {
      open.result.close();
      resolve();
    };
    transaction.onerror = () => reject(transaction.error);
  };
});
// The listener turned shuffle off: the list plays in its own order.
localStorage.setItem('music_shuffle', 'false');
return { token };
