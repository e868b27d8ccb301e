// Sign-in from the title bar: the app hands the stand-in Google's page to the
// system browser and lands on /desktop-auth once the browser has come back.
await click('[data-account-login]', 20000);
return { awaitLanding: 'http://localhost:3001/desktop-auth' };
