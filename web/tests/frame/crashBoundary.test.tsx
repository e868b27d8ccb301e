import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import { useEffect } from 'react';
import { CrashBoundary } from '@/app/frame/CrashBoundary';
import AppShell from '@/app/frame/AppShell';
import { AppProviders } from '@/app/providers/AppProviders';

afterEach(() => {
  cleanup();
  delete window.__PAVIX_TEST_RENDER_FAULT__;
  vi.restoreAllMocks();
});

function ThrowsInRender(): never {
  throw new TypeError('cannot read track');
}
function ThrowsInEffect() {
  useEffect(() => {
    throw new RangeError('bad index');
  }, []);
  return <p>fine</p>;
}

describe('crash overlay', () => {
  it.each([
    ['render', <ThrowsInRender key="r" />, 'TypeError: cannot read track'],
    ['effect', <ThrowsInEffect key="e" />, 'RangeError: bad index'],
  ])('replaces the page after an error in %s', (_where, child, text) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    render(
      <CrashBoundary>
        <p>page content</p>
        {child}
      </CrashBoundary>,
    );
    const overlay = screen.getByRole('alert');
    expect(overlay.textContent).toBe(`🔴 RUNTIME CRASH (DEBUG)${text}`);
    expect(overlay.querySelector('b')?.textContent).toBe('🔴 RUNTIME CRASH (DEBUG)');
    expect(overlay.querySelectorAll('br')).toHaveLength(2);
    expect(overlay.style.position).toBe('fixed');
    expect(overlay.style.zIndex).toBe('99999');
    expect(overlay.style.whiteSpace).toBe('pre-wrap');
    expect(screen.queryByText('page content')).toBeNull();
  });

  it('catches a render error inside the player area', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    window.__PAVIX_TEST_RENDER_FAULT__ = 'player exploded';
    render(
      <AppProviders>
        <CrashBoundary>
          <AppShell />
        </CrashBoundary>
      </AppProviders>,
    );
    expect((await screen.findByRole('alert')).textContent).toContain('Error: player exploded');
    expect(document.querySelector('header')).toBeNull();
  });
});
