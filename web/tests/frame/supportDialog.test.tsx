import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { AppProviders } from '@/app/providers/AppProviders';
import { TitleBar } from '@/app/frame/TitleBar';
import { settings } from '@/settings';

const writeText = vi.fn<(text: string) => Promise<void>>();

// The shipped build sets no donation details; these tests give the dialog a
// configured build's values, and restore the shipped ones afterwards.
type Donation = { bank: string; accountNumber: string; accountName: string; wallet: string };
const shipped: Donation = { ...settings.donationBank, wallet: settings.donationUsdtBep20 };
const configured: Donation = {
  bank: 'Loopback Bank',
  accountNumber: '123 456 789',
  accountName: 'PAVIX TEST',
  wallet: '0x1234567890abcdef1234567890abcdef12345678',
};
function setDonation({ wallet, ...bank }: Donation) {
  Object.assign(settings.donationBank, bank);
  (settings as { donationUsdtBep20: string }).donationUsdtBep20 = wallet;
}

beforeEach(() => {
  localStorage.clear();
  writeText.mockReset();
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
  setDonation(configured);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  setDonation(shipped);
});

function openDialog() {
  render(
    <AppProviders>
      <TitleBar />
    </AppProviders>,
  );
  fireEvent.click(screen.getByText('Support Us'));
  return screen.getByRole('dialog');
}

const footerClose = () => screen.getByText('Close', { selector: 'button' });

describe('support dialog', () => {
  it('opens in the body above the page with its texts and the bank details', () => {
    const dialog = openDialog();
    const overlay = dialog.parentElement as HTMLElement;
    expect(overlay.parentElement).toBe(document.body);
    expect(overlay.className).toContain('z-[9999]');
    expect(screen.getByText('Support Pavix Music')).toBeTruthy();
    expect(screen.getByText('Thank you for keeping Pavix Music free for everyone ❤️')).toBeTruthy();
    expect(screen.getByText('Donate via VND or USDT (BEP20).')).toBeTruthy();
    expect(screen.getByText('Bank')).toBeTruthy();
    expect(screen.getByText(settings.donationBank.bank)).toBeTruthy();
    expect(screen.getByText('Account Number')).toBeTruthy();
    expect(screen.getByText(settings.donationBank.accountNumber)).toBeTruthy();
    expect(screen.getByText('Account Name')).toBeTruthy();
    expect(screen.getByText(settings.donationBank.accountName)).toBeTruthy();
  });

  it('keeps the chosen tab across closing and reopening; overlay clicks and keys do not close it', () => {
    const dialog = openDialog();
    fireEvent.click(screen.getByText('USDT', { selector: 'button' }));
    expect(screen.getByText(settings.donationUsdtBep20)).toBeTruthy();
    fireEvent.click(dialog.parentElement as HTMLElement);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).not.toBeNull();

    fireEvent.click(footerClose());
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.click(screen.getByText('Support Us'));
    expect(screen.getByText(settings.donationUsdtBep20)).toBeTruthy();

    fireEvent.click(screen.getByLabelText('Close'));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('shows its Vietnamese texts', () => {
    localStorage.setItem('zelmor-music-language', 'vi');
    openDialog();
    for (const text of [
      'Hỗ trợ Pavix Music',
      'Cảm ơn bạn đã giữ Pavix Music miễn phí cho mọi người ❤️',
      'Donate qua VND hoặc USDT (BEP20).',
      'Số tài khoản',
      'Chủ tài khoản',
      'Sao chép',
      'Đóng',
    ]) {
      expect(screen.getAllByText(text).length).toBeGreaterThan(0);
    }
  });

  it('shows "Copied" for 1,500 ms after the latest successful copy', async () => {
    vi.useFakeTimers();
    writeText.mockResolvedValue(undefined);
    openDialog();
    const copyButton = (target: string) => document.querySelector(`[data-copy="${target}"]`) as HTMLElement;

    await act(async () => fireEvent.click(copyButton('accountNumber')));
    expect(writeText).toHaveBeenCalledWith(settings.donationBank.accountNumber);
    expect(copyButton('accountNumber').textContent).toBe('Copied');
    act(() => vi.advanceTimersByTime(1000));

    fireEvent.click(screen.getByText('USDT', { selector: 'button' }));
    await act(async () => fireEvent.click(copyButton('wallet')));
    expect(writeText).toHaveBeenLastCalledWith(settings.donationUsdtBep20);
    act(() => vi.advanceTimersByTime(1499));
    expect(copyButton('wallet').textContent).toBe('Copied');
    act(() => vi.advanceTimersByTime(1));
    expect(copyButton('wallet').textContent).toBe('Copy');
  });

  it('leaves the button as it was when the clipboard refuses', async () => {
    writeText.mockRejectedValue(new Error('denied'));
    openDialog();
    const button = document.querySelector('[data-copy="accountNumber"]') as HTMLElement;
    fireEvent.click(button);
    await waitFor(() => expect(writeText).toHaveBeenCalled());
    await act(async () => {});
    expect(button.textContent).toBe('Copy');
  });

  it('shows "Not configured" and no copy button for every value the build did not set', () => {
    setDonation({ bank: '', accountNumber: '', accountName: '', wallet: '' });
    openDialog();
    expect(screen.getAllByText('Not configured')).toHaveLength(3);
    expect(document.querySelector('[data-copy]')).toBeNull();
    fireEvent.click(screen.getByText('USDT', { selector: 'button' }));
    expect(screen.getAllByText('Not configured')).toHaveLength(1);
    expect(document.querySelector('[data-copy]')).toBeNull();
    // One value set, the others not: only that one can be copied.
    cleanup();
    setDonation({ ...configured, bank: '', accountName: '' });
    openDialog();
    expect(screen.getAllByText('Not configured')).toHaveLength(2);
    expect([...document.querySelectorAll('[data-copy]')].map((button) => button.getAttribute('data-copy'))).toEqual(['accountNumber']);
  });

  it('the shipped build sets no bank account or wallet', () => {
    expect(shipped).toEqual({ bank: '', accountNumber: '', accountName: '', wallet: '' });
  });

  it('does not start a window drag from inside the dialog', async () => {
    const invoke = vi.fn(async (_cmd: string, _args?: Record<string, unknown>) => ({ available: false }));
    window.__PAVIX_IPC__ = { invoke };
    window.__PAVIX_DESKTOP__ = true;
    try {
      const dialog = openDialog();
      fireEvent.mouseDown(dialog, { button: 0 });
      fireEvent.mouseDown(document.querySelector('header') as HTMLElement, { button: 0 });
      await waitFor(() => expect(invoke.mock.calls.some(([cmd]) => cmd === 'plugin:window|start_dragging')).toBe(true));
      expect(invoke.mock.calls.filter(([cmd]) => cmd === 'plugin:window|start_dragging')).toHaveLength(1);
    } finally {
      delete window.__PAVIX_IPC__;
      delete window.__PAVIX_DESKTOP__;
    }
  });
});
