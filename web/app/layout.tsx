import type { Metadata, Viewport } from 'next';
import type { ReactNode } from 'react';
import { AppProviders } from './providers/AppProviders';
import './globals.css';

export const metadata: Metadata = {
  title: 'Zelmor Music — Free Unlimited Music Player, No Ads',
  description:
    'Turn any TikTok or YouTube video into MP3. Build unlimited playlists, seamless DJ-style playback with no awkward silence, background listening — no ads, no premium required.',
};

export const viewport: Viewport = { width: 'device-width', initialScale: 1 };

// Records, as the first script of every page, what the desktop shell's init
// script has set up by then; the shell's window test reads it back.
const shellProbe =
  '(function(){var d=document.documentElement.dataset;' +
  'd.pavixDesktop=String(window.__PAVIX_DESKTOP__===true);' +
  'd.zelmorErrors=JSON.stringify(window.__ZELMOR_ERRORS__===undefined?null:window.__ZELMOR_ERRORS__);})();';

export default function RootLayout({ children }: { children: ReactNode }) {
  return (
    <html lang="en" suppressHydrationWarning>
      <head>
        <script dangerouslySetInnerHTML={{ __html: shellProbe }} />
      </head>
      <body className="bg-[#06060f] text-white antialiased" suppressHydrationWarning>
        <AppProviders>{children}</AppProviders>
      </body>
    </html>
  );
}
