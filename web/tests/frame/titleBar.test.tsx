import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { AppProviders } from '@/app/providers/AppProviders';
import { TitleBar } from '@/app/frame/TitleBar';
import AppShell from '@/app/frame/AppShell';

type Invoke = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;

/** Installs a fake shell bridge; `desktop` sets the desktop flag as the init script does. */
function installBridge(impl: Invoke, desktop = true) {
  const invoke = vi.fn(impl);
  window.__PAVIX_IPC__ = { invoke };
  if (desktop) window.__PAVIX_DESKTOP__ = true;
  return invoke;
}

function renderBar() {
  return render(
    <AppProviders>
      <TitleBar />
    </AppProviders>,
  );
}

// The first answer waits for the shell module's first import, which takes
// seconds on a busy machine.
const firstAnswer = { timeout: 10_000 };
const updateButton = () => document.querySelector<HTMLButtonElement>('[data-update-button]');
const header = () => document.querySelector('header') as HTMLElement;

beforeEach(() => {
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  delete window.__PAVIX_IPC__;
  delete window.__PAVIX_DESKTOP__;
  vi.restoreAllMocks();
});

describe('update button', () => {
  it('in a plain browser shows "Up to date" and asks nothing', async () => {
    const invoke = installBridge(async () => ({ available: true, version: '9.9.9' }), false);
    renderBar();
    expect(updateButton()).toBeNull(); // hidden while checking
    await screen.findByText('Up to date', {}, firstAnswer);
    expect(updateButton()?.title).toBe('Already up to date');
    expect(invoke).not.toHaveBeenCalled();
  });

  // Each answer of the check, in both languages: the text, and the tooltip
  // (a failed check names its reason).
  it.each<[string, Invoke, string, string, string, string]>([
    ['a newer version', async () => ({ available: true, version: '1.2.0', currentVersion: '1.0.3', body: '' }),
      'v1.2.0', 'Click to upgrade to v1.2.0', 'v1.2.0', 'Click to upgrade to v1.2.0'],
    ['available without a version', async () => ({ available: true, version: '' }),
      'Up to date', 'Already up to date', 'Mới nhất', 'Đang dùng bản mới nhất'],
    ['no update', async () => ({ available: false }), 'Up to date', 'Already up to date', 'Mới nhất', 'Đang dùng bản mới nhất'],
    ['a failed check', () => Promise.reject('Update check failed: network down'),
      'Update check failed', 'Update check failed: network down\nClick to check again',
      'Kiểm tra cập nhật thất bại', 'Update check failed: network down\nBấm để kiểm tra lại'],
    ['an unavailable updater', () => Promise.reject('Updater unavailable: no update endpoint is configured'),
      'Update check failed', 'Updater unavailable: no update endpoint is configured\nClick to check again',
      'Kiểm tra cập nhật thất bại', 'Updater unavailable: no update endpoint is configured\nBấm để kiểm tra lại'],
  ])('in the desktop shell, %s', async (_case, answer, text, title, textVi, titleVi) => {
    const invoke = installBridge(answer);
    renderBar();
    await waitFor(() => expect(updateButton()?.textContent).toBe(text), firstAnswer);
    expect(updateButton()?.title).toBe(title);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke).toHaveBeenCalledWith('check_for_updates', undefined);
    fireEvent.click(screen.getByTitle('Toggle language'));
    expect(updateButton()?.textContent).toBe(textVi);
    expect(updateButton()?.title).toBe(titleVi);
  });

  it('shows its Vietnamese texts', async () => {
    localStorage.setItem('zelmor-music-language', 'vi');
    renderBar();
    await screen.findByText('Mới nhất');
    expect(updateButton()?.title).toBe('Đang dùng bản mới nhất');
  });

  it('checks again on a click after a failed check, and only then', async () => {
    const answers: Invoke[] = [
      () => Promise.reject('Update check failed: request to https://u/latest.json failed: no answer in the time allowed'),
      async () => ({ available: true, version: '1.2.0' }),
    ];
    const invoke = installBridge((cmd, args) => answers.shift()!(cmd, args));
    renderBar();
    await waitFor(() => expect(updateButton()?.textContent).toBe('Update check failed'), firstAnswer);
    expect(updateButton()?.title).toContain('no answer in the time allowed');
    fireEvent.click(updateButton()!);
    await waitFor(() => expect(updateButton()?.textContent).toBe('v1.2.0'));
    expect(invoke.mock.calls.map(([cmd]) => cmd)).toEqual(['check_for_updates', 'check_for_updates']);
  });

  it('installs once, shows a failed install, and tries it again on a click', async () => {
    const installs: ((reason: string) => void)[] = [];
    const invoke = installBridge((cmd) => {
      if (cmd === 'check_for_updates') return Promise.resolve({ available: true, version: '1.2.0' });
      return new Promise((_resolve, reject) => {
        installs.push(reject);
      });
    });
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    renderBar();
    await waitFor(() => expect(updateButton()?.textContent).toBe('v1.2.0'), firstAnswer);
    const installCalls = () => invoke.mock.calls.filter(([cmd]) => cmd === 'download_and_install_update');

    fireEvent.click(updateButton()!);
    await waitFor(() => expect(updateButton()?.textContent).toBe('Updating...'));
    expect(updateButton()?.title).toBe('Click to upgrade to v1.2.0');
    fireEvent.click(updateButton()!);
    await waitFor(() => expect(installCalls()).toHaveLength(1));

    await act(async () => installs[0]('Install failed: signature mismatch'));
    await waitFor(() => expect(updateButton()?.textContent).toBe('Update failed'));
    expect(updateButton()?.title).toBe('Install failed: signature mismatch\nClick to try v1.2.0 again');
    expect(consoleError).toHaveBeenCalledWith('Update install failed:', 'Install failed: signature mismatch');
    fireEvent.click(screen.getByTitle('Toggle language'));
    expect(updateButton()?.textContent).toBe('Cập nhật thất bại');
    expect(updateButton()?.title).toBe('Install failed: signature mismatch\nBấm để thử cài lại v1.2.0');

    fireEvent.click(updateButton()!);
    await waitFor(() => expect(updateButton()?.textContent).toBe('Đang cài...'));
    expect(installCalls()).toHaveLength(2);
  });

  it('a successful install is never answered: the button keeps "Updating..."', async () => {
    installBridge((cmd) =>
      cmd === 'check_for_updates' ? Promise.resolve({ available: true, version: '1.2.0' }) : new Promise(() => {}),
    );
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    renderBar();
    await waitFor(() => expect(updateButton()?.textContent).toBe('v1.2.0'), firstAnswer);
    fireEvent.click(updateButton()!);
    await waitFor(() => expect(updateButton()?.textContent).toBe('Updating...'));
    fireEvent.click(updateButton()!);
    expect(updateButton()?.textContent).toBe('Updating...');
    expect(consoleError).not.toHaveBeenCalled();
  });
});

describe('title bar', () => {
  it('shows its elements in English and switches to Vietnamese', async () => {
    renderBar();
    await screen.findByText('Up to date');
    expect(screen.getByText('Keep Pavix Music free')).toBeTruthy();
    expect(screen.getByText('Support Us')).toBeTruthy();
    const toggle = screen.getByTitle('Toggle language');
    expect(toggle.textContent).toBe('EN');
    expect(screen.getByTitle('Choose accent color')).toBeTruthy();
    fireEvent.click(toggle);
    expect(toggle.textContent).toBe('VI');
    expect(screen.getByText('Mới nhất')).toBeTruthy();
    expect(localStorage.getItem('zelmor-music-language')).toBe('vi');
  });

  it('drags the window only on primary presses outside buttons; a double click toggles maximize', async () => {
    const invoke = installBridge(async () => ({ available: false }));
    renderBar();
    await screen.findByText('Up to date');
    const windowCalls = () => invoke.mock.calls.filter(([cmd]) => cmd.startsWith('plugin:window|'));

    fireEvent.mouseDown(screen.getByText('Support Us'), { button: 0 });
    fireEvent.mouseDown(screen.getByTitle('Toggle language'), { button: 0 });
    fireEvent.mouseDown(updateButton()!, { button: 0 });
    fireEvent.mouseDown(header(), { button: 2 });
    fireEvent.mouseDown(header(), { button: 1 });
    fireEvent.mouseDown(screen.getByText('Keep Pavix Music free'), { button: 0, detail: 1 });
    await waitFor(() => expect(windowCalls()).toHaveLength(1));
    expect(windowCalls()[0]).toEqual(['plugin:window|start_dragging', { label: 'main' }]);

    fireEvent.mouseDown(header(), { button: 0, detail: 2 });
    await waitFor(() => expect(windowCalls()).toHaveLength(2));
    expect(windowCalls()[1]).toEqual(['plugin:window|internal_toggle_maximize', { label: 'main' }]);
  });

  // jsdom never fires "unhandledrejection"; Node reports a rejection nobody
  // handled on its process once the microtasks of the tick have run.
  it.each<[string, () => () => number]>([
    [
      'outside the desktop shell',
      () => {
        let asked = 0;
        window.__PAVIX_IPC__ = {
          get invoke() {
            asked += 1;
            return undefined as unknown as Invoke;
          },
        };
        return () => asked;
      },
    ],
    [
      'refused by the shell',
      () => {
        const invoke = installBridge(() => Promise.reject('start_dragging: the primary mouse button is not pressed'));
        return () => invoke.mock.calls.length;
      },
    ],
  ])('ignores a failed drag %s', async (_case, install) => {
    renderBar();
    await screen.findByText('Up to date');
    const calls = install();
    const rejections: unknown[] = [];
    const onRejection = (reason: unknown) => rejections.push(reason);
    process.on('unhandledRejection', onRejection);
    try {
      fireEvent.mouseDown(header(), { button: 0 });
      await waitFor(() => expect(calls()).toBe(1));
      // The rejection was made with the call; one turn later it is reported if unhandled.
      await new Promise((resolve) => setImmediate(resolve));
      await new Promise((resolve) => setImmediate(resolve));
    } finally {
      process.off('unhandledRejection', onRejection);
    }
    expect(rejections).toEqual([]);
  });
});

describe('accent picker', () => {
  const swatch = (name: string) =>
    document.querySelector<HTMLButtonElement>(`[data-accent-picker] button[title^="${name}"]`);
  const picker = () => document.querySelector('[data-accent-picker]');

  it('selects, deselects back to automatic, and auto-rotates', async () => {
    renderBar();
    const button = screen.getByTitle('Choose accent color');
    fireEvent.click(button);
    expect(screen.getByText('Sidebar color')).toBeTruthy();
    expect(document.querySelectorAll('[data-accent-picker] .grid button')).toHaveLength(12);
    expect(swatch('Indigo')?.title).toBe('Indigo (auto)');
    expect(screen.queryByText('↺ Auto-rotate')).toBeNull();

    fireEvent.click(swatch('Rose')!);
    expect(picker()).toBeNull();
    expect(localStorage.getItem('zelmor-music-accent')).toBe('5');

    fireEvent.click(button);
    expect(swatch('Rose')?.getAttribute('aria-pressed')).toBe('true');
    expect(swatch('Rose')?.style.boxShadow).toContain('0 0 0 3px');
    expect(swatch('Indigo')?.title).toBe('Indigo');
    fireEvent.click(swatch('Rose')!);
    expect(picker()).toBeNull();
    expect(localStorage.getItem('zelmor-music-accent')).toBeNull();

    fireEvent.click(button);
    expect(swatch('Indigo')?.title).toBe('Indigo (auto)');
    fireEvent.click(swatch('Green')!);
    fireEvent.click(button);
    fireEvent.click(screen.getByText('↺ Auto-rotate'));
    expect(picker()).toBeNull();
    expect(localStorage.getItem('zelmor-music-accent')).toBeNull();
  });

  it('closes on a mouse-down outside it, including other title-bar buttons', () => {
    renderBar();
    const button = screen.getByTitle('Choose accent color');
    fireEvent.click(button);
    fireEvent.mouseDown(screen.getByText('Sidebar color'));
    fireEvent.mouseDown(button);
    expect(picker()).not.toBeNull();
    fireEvent.mouseDown(document.body);
    expect(picker()).toBeNull();

    fireEvent.click(button);
    fireEvent.mouseDown(screen.getByText('Support Us'));
    expect(picker()).toBeNull();

    fireEvent.click(button);
    fireEvent.click(button);
    expect(picker()).toBeNull();
  });
});

describe('app shell', () => {
  const setTouchPoints = (points: number) =>
    Object.defineProperty(navigator, 'maxTouchPoints', { value: points, configurable: true });
  afterEach(() => setTouchPoints(0));

  it.each([
    [0, 'desktop'],
    [5, 'mobile'],
  ])('with %d touch points picks the %s player', async (points, player) => {
    setTouchPoints(points);
    render(
      <AppProviders>
        <AppShell />
      </AppProviders>,
    );
    await waitFor(() => expect(document.querySelector('[data-player]')?.getAttribute('data-player')).toBe(player));
    expect(document.querySelector('header')).not.toBeNull();
  });

  it('asks for one drag per press in the nested drag regions', async () => {
    const invoke = installBridge(async () => ({ available: false }));
    render(
      <AppProviders>
        <AppShell />
      </AppProviders>,
    );
    await screen.findByText('Up to date');
    const region = document.querySelector('[data-pavix-drag-region]') as HTMLElement;
    expect(region.contains(header())).toBe(true);
    fireEvent.mouseDown(header(), { button: 0 });
    fireEvent.mouseDown(region, { button: 0 });
    await waitFor(() => expect(invoke.mock.calls.filter(([c]) => c === 'plugin:window|start_dragging')).toHaveLength(2));
  });
});
