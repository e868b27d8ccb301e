'use client';

import dynamic from 'next/dynamic';
import { CrashBoundary } from './frame/CrashBoundary';

// The app shell depends on the device and the window, so it renders on the client only.
const AppShell = dynamic(() => import('./frame/AppShell'), { ssr: false, loading: () => null });

export default function HomePage() {
  return (
    <CrashBoundary>
      <AppShell />
    </CrashBoundary>
  );
}
