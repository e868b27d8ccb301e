// Build-time settings of the web UI. Each value comes from a NEXT_PUBLIC_*
// variable when the export is built, with the default shown here.

function read(value: string | undefined, fallback: string): string {
  return value !== undefined && value !== '' ? value : fallback;
}

const LOOPBACK_HOSTS = /^(localhost|127(\.\d{1,3}){3}|\[::1\])$/;

/**
 * A service origin that receives the signed-in user's ID token: https, or
 * plain http on loopback only (the local stand-ins). Anything else stops the
 * build with a message naming the variable. A trailing "/" is dropped.
 */
export function credentialedServiceUrl(value: string, variable: string): string {
  let url: URL;
  try {
    url = new URL(value);
  } catch {
    throw new Error(`${variable} is not a URL: "${value}"`);
  }
  const secure = url.protocol === 'https:' || (url.protocol === 'http:' && LOOPBACK_HOSTS.test(url.hostname));
  if (!secure) {
    throw new Error(`${variable} must be an https address (or http on loopback), since the sign-in token is sent to it: "${value}"`);
  }
  return value.replace(/\/+$/, '');
}

/** The service addresses a build points at, by the variable that sets each. */
export interface ServiceAddresses {
  NEXT_PUBLIC_COMMUNITY_SERVICE_URL: string;
  NEXT_PUBLIC_AI_SERVICE_URL: string;
  NEXT_PUBLIC_CONTENT_HOST: string;
  NEXT_PUBLIC_FIREBASE_AUTH_EMULATOR_URL: string;
}

/** The hosts of the defaults above, which stand for hosts a deployment must provide. */
const PLACEHOLDER_HOSTS = ['community.pavix.app', 'ai.pavix.app', 'media.pavix.app'];

/**
 * What makes these addresses unfit for a release build: a loopback or
 * placeholder address of a service, or a Firebase Auth emulator. Empty when
 * they are fit.
 */
export function releaseProblems(addresses: ServiceAddresses): string[] {
  const problems: string[] = [];
  if (addresses.NEXT_PUBLIC_FIREBASE_AUTH_EMULATOR_URL !== '') {
    problems.push('NEXT_PUBLIC_FIREBASE_AUTH_EMULATOR_URL must be unset: a release signs in with Firebase itself');
  }
  for (const [variable, value] of Object.entries(addresses)) {
    if (variable === 'NEXT_PUBLIC_FIREBASE_AUTH_EMULATOR_URL') continue;
    let host = '';
    try {
      host = new URL(value).hostname;
    } catch {
      problems.push(`${variable} is not a URL: "${value}"`);
      continue;
    }
    if (LOOPBACK_HOSTS.test(host)) problems.push(`${variable} is a loopback address: "${value}"`);
    else if (PLACEHOLDER_HOSTS.includes(host)) problems.push(`${variable} is still the placeholder "${value}": set the real host`);
  }
  return problems;
}

/** A loopback http origin for the Firebase Auth emulator, or "" when unset. */
function emulatorUrl(value: string): string {
  if (value === '') return '';
  const url = credentialedServiceUrl(value, 'NEXT_PUBLIC_FIREBASE_AUTH_EMULATOR_URL');
  if (!LOOPBACK_HOSTS.test(new URL(url).hostname)) {
    throw new Error(`NEXT_PUBLIC_FIREBASE_AUTH_EMULATOR_URL must be a loopback address: "${value}"`);
  }
  return url;
}

export const settings = {
  /**
   * Web configuration of the Firebase app (sign-in and analytics); empty by
   * default. The measurement id stays undefined when it is not set.
   */
  firebase: {
    apiKey: read(process.env.NEXT_PUBLIC_FIREBASE_API_KEY, ''),
    authDomain: read(process.env.NEXT_PUBLIC_FIREBASE_AUTH_DOMAIN, ''),
    projectId: read(process.env.NEXT_PUBLIC_FIREBASE_PROJECT_ID, ''),
    storageBucket: read(process.env.NEXT_PUBLIC_FIREBASE_STORAGE_BUCKET, ''),
    messagingSenderId: read(process.env.NEXT_PUBLIC_FIREBASE_MESSAGING_SENDER_ID, ''),
    appId: read(process.env.NEXT_PUBLIC_FIREBASE_APP_ID, ''),
    measurementId: process.env.NEXT_PUBLIC_FIREBASE_MEASUREMENT_ID || undefined,
  },
  /**
   * The Firebase Auth emulator that sign-in uses instead of Firebase (the
   * local set of services); loopback only, unset by default.
   */
  firebaseAuthEmulatorUrl: emulatorUrl(read(process.env.NEXT_PUBLIC_FIREBASE_AUTH_EMULATOR_URL, '')),
  /** Base URL of the community service (playlists, channels, likes). */
  communityServiceUrl: credentialedServiceUrl(
    read(process.env.NEXT_PUBLIC_COMMUNITY_SERVICE_URL, 'https://community.pavix.app'),
    'NEXT_PUBLIC_COMMUNITY_SERVICE_URL',
  ),
  /** Base URL of the AI service (YouTube search and trending). */
  aiServiceUrl: credentialedServiceUrl(
    read(process.env.NEXT_PUBLIC_AI_SERVICE_URL, 'https://ai.pavix.app'),
    'NEXT_PUBLIC_AI_SERVICE_URL',
  ),
  /** Host of the built-in catalogs' audio and cover files. */
  contentHost: read(process.env.NEXT_PUBLIC_CONTENT_HOST, 'https://media.pavix.app'),
  /** Image-delivery host of the video channels' cover images. */
  imageHost: read(process.env.NEXT_PUBLIC_IMAGE_HOST, 'https://images.pavix.app'),
  /** Account key segment of the cover image addresses on the image host. */
  imageAccountKey: read(process.env.NEXT_PUBLIC_IMAGE_ACCOUNT_KEY, 'pavix'),
  /** YouTube's web host; its domain and subdomains may post player messages. */
  youtubeHost: read(process.env.NEXT_PUBLIC_YOUTUBE_HOST, 'https://www.youtube.com'),
  /** YouTube's privacy-enhanced (no-cookie) embed host, the address of the feed's iframe. */
  youtubeEmbedHost: read(process.env.NEXT_PUBLIC_YOUTUBE_EMBED_HOST, 'https://www.youtube-nocookie.com'),
  /** YouTube's thumbnail image host (the Shorts feed's slides). */
  youtubeThumbnailHost: read(process.env.NEXT_PUBLIC_YOUTUBE_THUMBNAIL_HOST, 'https://i.ytimg.com'),
  /** Facebook's web host: the video plugin and the pages of its videos. */
  facebookHost: read(process.env.NEXT_PUBLIC_FACEBOOK_HOST, 'https://www.facebook.com'),
  /** TikTok's web host: its embed player. */
  tiktokHost: read(process.env.NEXT_PUBLIC_TIKTOK_HOST, 'https://www.tiktok.com'),
  /** The product's public web site origin. */
  siteOrigin: read(process.env.NEXT_PUBLIC_SITE_ORIGIN, 'https://pavix.app'),
  /** Contact address shown on the privacy page. */
  contactEmail: read(process.env.NEXT_PUBLIC_CONTACT_EMAIL, 'contact@pavix.app'),
  /**
   * Bank transfer details shown in the support dialog (VND). Empty until a
   * build sets them: the dialog then shows nothing that could be copied.
   */
  donationBank: {
    bank: read(process.env.NEXT_PUBLIC_DONATION_BANK, ''),
    accountNumber: read(process.env.NEXT_PUBLIC_DONATION_ACCOUNT_NUMBER, ''),
    accountName: read(process.env.NEXT_PUBLIC_DONATION_ACCOUNT_NAME, ''),
  },
  /** USDT wallet address on the BEP20 network shown in the support dialog; empty until set. */
  donationUsdtBep20: read(process.env.NEXT_PUBLIC_DONATION_USDT_BEP20, ''),
} as const;

// A release build (PAVIX_RELEASE=1 while building) stops on addresses that
// only a local or unfinished build may have.
if (process.env.PAVIX_RELEASE === '1') {
  const problems = releaseProblems({
    NEXT_PUBLIC_COMMUNITY_SERVICE_URL: settings.communityServiceUrl,
    NEXT_PUBLIC_AI_SERVICE_URL: settings.aiServiceUrl,
    NEXT_PUBLIC_CONTENT_HOST: settings.contentHost,
    NEXT_PUBLIC_FIREBASE_AUTH_EMULATOR_URL: settings.firebaseAuthEmulatorUrl,
  });
  if (problems.length > 0) throw new Error(`Release build refused:\n  ${problems.join('\n  ')}`);
}
