// Test page of the embedded video players: the real desktop player screen
// (feed, engine, embeds) under the title area's 72 px, bundled with the
// embed hosts pointed at loopback stand-ins. The browser test drives it
// through the feed's test hook.
import { createRoot } from 'react-dom/client';
import { AppProviders } from '@/app/providers/AppProviders';
import DesktopPlayer from '@/screens/desktop/DesktopPlayer';

createRoot(document.getElementById('root') as HTMLElement).render(
  <AppProviders>
    <div style={{ position: 'fixed', top: 72, left: 0, right: 0, bottom: 0 }}>
      <DesktopPlayer />
    </div>
  </AppProviders>,
);
