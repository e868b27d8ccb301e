// The built-in video channels of the TikTok video feed, in the order their
// channel files are loaded. Each slug names its file under data/channels and
// its folder on the content host; the feed shows these names, not the files'.

export interface VideoFeedChannel {
  slug: string;
  name: string;
}

export const videoFeedChannels: readonly VideoFeedChannel[] = [
  { slug: 'chill-loops', name: 'Chill Loops' },
  { slug: 'acoustic-corner', name: 'Acoustic Corner' },
  { slug: 'beat-lab', name: 'Beat Lab' },
  { slug: 'piano-moments', name: 'Piano Moments' },
  { slug: 'street-dance', name: 'Street Dance' },
  { slug: 'vocal-covers', name: 'Vocal Covers' },
];

/** Address of a channel file on the web UI's own origin. */
export function channelFileUrl(slug: string): string {
  return `/data/channels/${slug}.json`;
}
