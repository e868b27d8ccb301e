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

export default function RootLayout({ children }: { children: ReactNode }) {
  return (
    <html lang="en" suppressHydrationWarning>
      <body className="bg-[#06060f] text-white antialiased" suppressHydrationWarning>
        <AppProviders>{children}</AppProviders>
      </body>
    </html>
  );
}
