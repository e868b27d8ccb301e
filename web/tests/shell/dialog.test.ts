import { afterEach, describe, expect, it, vi } from 'vitest';
import { open } from '@/shell/dialog';

afterEach(() => {
  delete window.__PAVIX_IPC__;
});

describe('open', () => {
  it.each([
    ['one file', {}, '/m/a.mp3'],
    ['several files', { multiple: true }, ['/m/a.mp3', '/m/b.mov']],
    ['a cancelled dialog', { directory: true }, null],
  ])('passes the options and answers %s as the shell gives it', async (_, options, answer) => {
    const invoke = vi.fn(async () => answer);
    window.__PAVIX_IPC__ = { invoke };
    await expect(open(options)).resolves.toEqual(answer);
    expect(invoke).toHaveBeenCalledWith('plugin:dialog|open', { options });
  });

  it('sends the filters and title as given', async () => {
    const invoke = vi.fn(async () => null);
    window.__PAVIX_IPC__ = { invoke };
    const options = {
      multiple: true as const,
      filters: [{ name: 'Audio & Video', extensions: ['mp3', 'flac'] }],
      title: 'Pick',
      defaultPath: '/home/u/Music',
    };
    await open(options);
    expect(invoke).toHaveBeenCalledWith('plugin:dialog|open', { options });
  });

  it('no options are an empty object; a refusal rejects with the plain text', async () => {
    const invoke = vi.fn(() => Promise.reject('plugin:dialog|open not allowed'));
    window.__PAVIX_IPC__ = { invoke };
    await expect(open()).rejects.toBe('plugin:dialog|open not allowed');
    expect(invoke).toHaveBeenCalledWith('plugin:dialog|open', { options: {} });
  });
});
