'use client';

import dynamic from 'next/dynamic';
import { useEffect, useState } from 'react';
import { isTouchDevice } from './device';
import { throwTestRenderFault } from './testHooks';
import { TitleBar } from './TitleBar';
import { dragRegionProps } from './windowDrag';

// Each player is loaded on the client only, with its own code.
const DesktopPlayer = dynamic(() => import('@/screens/desktop/DesktopPlayer'), { ssr: false, loading: () => null });
const MobilePlayer = dynamic(() => import('@/screens/touch/MobilePlayer'), { ssr: false, loading: () => null });

/** The player area: the player chosen for the device, marked with that choice. */
function PlayerArea({ touch }: { touch: boolean }) {
  throwTestRenderFault();
  return (
    <div className="h-full w-full" data-player={touch ? 'mobile' : 'desktop'}>
      {touch ? <MobilePlayer /> : <DesktopPlayer />}
    </div>
  );
}

/** The app frame: title area over the player area. Renders once the device is known. */
export default function AppShell() {
  const [touch, setTouch] = useState<boolean | null>(null);

  useEffect(() => {
    setTouch(isTouchDevice(navigator.maxTouchPoints ?? 0, navigator.userAgent));
  }, []);

  if (touch === null) return null;

  return (
    <div className="flex flex-col overflow-hidden" style={{ width: '100vw', height: '100vh', background: '#06060f' }}>
      <div {...dragRegionProps} className="shrink-0 pt-7">
        <TitleBar />
      </div>
      <div className="relative min-h-0 flex-1 overflow-hidden" data-player-area="">
        <PlayerArea touch={touch} />
      </div>
    </div>
  );
}
