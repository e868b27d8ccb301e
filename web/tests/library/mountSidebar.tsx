// The library sidebar mounted as a player mounts it, closed, with handlers
// that record their calls.
import { render } from '@testing-library/react';
import { vi } from 'vitest';
import { ThemeProvider } from '@/app/providers/ThemeProvider';
import LibrarySidebar from '@/library/LibrarySidebar';
import type { LibrarySidebarProps } from '@/library/types';

export function mountSidebar(overrides: Partial<LibrarySidebarProps> = {}): LibrarySidebarProps {
  const props: LibrarySidebarProps = {
    isOpen: false,
    onClose: vi.fn(),
    channels: [],
    selectedChannelSlug: 'background-music',
    onSelectChannel: vi.fn(),
    onPlayTracks: vi.fn(),
    onLoadChannelTracks: async () => [],
    isDark: true,
    isVietnamese: false,
    onToggleShuffle: vi.fn(),
    ...overrides,
  };
  render(
    <ThemeProvider>
      <LibrarySidebar {...props} />
    </ThemeProvider>,
  );
  return props;
}
