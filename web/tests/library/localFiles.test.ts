import { afterEach, describe, expect, it, test, vi } from 'vitest';
import { deleteLocalPlaylist, filesToLocalTracks, getLocalPlaylists, LOCAL_LIBRARY_KEY, pickAudioFiles, pickAudioFolder, PROBE_BOUND_MS, PROBE_RELEASE_BOUND_MS, probeMediaDuration, saveLocalPlaylists, type LocalPlaylist } from '@/library/localLibrary';
import { isLocalAddress, ownLocalCopy } from '@/library/channels/publish';
import { libraryTitle, localTrackId, uploadTitle } from '@/library/localFiles';
import { boundedProbe, cancelUpload, chooseTarget, filesChosen, pickFiles, saveUpload, UPLOAD_EXTENSIONS, type UploadHost, type UploadServices } from '@/library/playlists/upload';
import { IDLE_UPLOAD, type UploadState } from '@/library/playlists/UploadPanel';
import type { Track } from '@/player/track';
import type { Playlist } from '@/services/community';
import { convertFileSrc, localMediaUrl } from '@/shell/asset-url';

afterEach(() => {
  delete window.__PAVIX_IPC__;
  localStorage.clear();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('titles and ids', () => {
  test.each([
    ['my-song_final.mp3', 'my song final', 'my song final'],
    ['_intro.mp3', ' intro', 'intro'],
    ['song.', 'song.', 'song.'],
    ['a.b.c.flac', 'a.b.c', 'a.b.c'],
    ['.mp3', '', ''],
    ['noext', 'noext', 'noext'],
  ])('%s: upload %j, library %j', (name, upload, library) => {
    expect(uploadTitle(name)).toBe(upload);
    expect(libraryTitle(name)).toBe(library);
  });

  it('makes "local_" + base-36 time + "_" + up to five random characters', () => {
    expect(localTrackId(1_700_000_000_000, 0.123456789)).toBe(`local_${(1_700_000_000_000).toString(36)}_${(0.123456789).toString(36).slice(2, 7)}`);
    expect(localTrackId(35, 0.5)).toBe('local_z_i');
    expect(localTrackId(0, 0)).toBe('local_0_');
    expect(localTrackId()).toMatch(/^local_[0-9a-z]+_[0-9a-z]{0,5}$/);
  });
});

describe('asset URLs', () => {
  it('a video takes the https form, anything else the converter\'s http form; both end with the whole encoded path', () => {
    expect(localMediaUrl('/home/u/My clip.MOV', true)).toBe('https://asset.localhost/%2Fhome%2Fu%2FMy%20clip.MOV');
    expect(localMediaUrl('/home/u/a.mp3', false)).toBe(convertFileSrc('/home/u/a.mp3'));
  });
});

describe('the pre-publish upload', () => {
  it('reads our own forms of a copy in the playlists folder and of a cached upload, and nothing else', () => {
    const track = (audioUrl: string): Track => ({ id: 't', title: 't', artist: '', audioUrl, durationSec: 0, source: 'local' });
    const own = new Set(['p1']);
    const folder = '/home/u/.local/share/com.pavix.player/playlists/p1';
    expect(ownLocalCopy(track(localMediaUrl(`${folder}/a b.mp3`, false)), own)).toEqual({ kind: 'file', url: localMediaUrl(`${folder}/a b.mp3`, false), fileName: 'a b.mp3' });
    expect(ownLocalCopy(track(localMediaUrl(`${folder}/v.mp4`, true)), own)).toMatchObject({ kind: 'file', fileName: 'v.mp4' });
    expect(ownLocalCopy(track('local:local_x_1'), own)).toEqual({ kind: 'cache', id: 'local_x_1' });
    expect(ownLocalCopy(track(localMediaUrl('/home/u/Music/a.mp3', false)), own)).toBeNull();
    expect(ownLocalCopy(track('https://cdn.example/a.mp3'), own)).toBeNull();
    expect([localMediaUrl('/x', false), localMediaUrl('/x', true), 'local:a', 'asset://x', 'HTTP://ASSET.LOCALHOST/x'].every(isLocalAddress)).toBe(true);
    expect(['https://cdn.example/a.mp3', 'yt:abc', 'http://asset.localhost.example/x', '', undefined].some(isLocalAddress)).toBe(false);
  });
});

describe('local library', () => {
  const bridge = (answers: Record<string, unknown>) => {
    const invoke = vi.fn(async (cmd: string) => {
      const answer = answers[cmd];
      if (answer instanceof Error) throw answer.message;
      return answer;
    });
    window.__PAVIX_IPC__ = { invoke };
    return invoke;
  };

  it('deletes the playlists of an id and keeps the rest', () => {
    const stored: LocalPlaylist[] = [
      { id: 'a', name: 'A', createdAt: 1, tracks: [] },
      { id: 'b', name: 'B', createdAt: 2, tracks: [] },
    ];
    saveLocalPlaylists(stored);
    deleteLocalPlaylist('a');
    expect(getLocalPlaylists()).toEqual([stored[1]]);
    expect(JSON.parse(localStorage.getItem(LOCAL_LIBRARY_KEY) ?? '')).toEqual([stored[1]]);
  });

  test.each([
    ['a cancelled dialog', null, undefined, null],
    ['an answer that is a list', ['/a', '/b'], undefined, null],
    ['an empty folder', '/home/u/Empty', [], null],
    ['a folder with a trailing separator', '/home/u/Music/', [{ path: '/home/u/Music/v.webm', name: 'v.webm' }], 'Music'],
    ['a Windows folder', 'D:\\Music', [{ path: 'D:\\Music\\v.mkv', name: 'v.mkv' }], 'Music'],
    ['the root', '/', [{ path: '/v.mp4', name: 'v.mp4' }], 'Local Folder'],
  ])('pickAudioFolder: %s', async (_, chosen, entries, folderName) => {
    const invoke = bridge({ 'plugin:dialog|open': chosen, read_audio_files_in_dir: entries });
    const picked = await pickAudioFolder();
    expect(picked?.folderName ?? null).toBe(folderName);
    if (picked) {
      expect(invoke).toHaveBeenCalledWith('read_audio_files_in_dir', { dirPath: chosen });
      expect(picked.tracks.map((t) => [t.filePath, t.isVideo, t.durationSec])).toEqual([[entries?.[0]?.path, true, 0]]);
    }
  });

  it('pickAudioFolder rejects with the scan\'s text', async () => {
    bridge({ 'plugin:dialog|open': '/home/u/file.txt', read_audio_files_in_dir: new Error('Not a directory') });
    await expect(pickAudioFolder()).rejects.toBe('Not a directory');
  });

  it('pickAudioFiles offers the 14 extensions with "aiff"; a cancelled dialog gives an empty list', async () => {
    const invoke = bridge({ 'plugin:dialog|open': null });
    await expect(pickAudioFiles()).resolves.toEqual([]);
    const options = (invoke.mock.calls[0] as unknown as [string, { options: { filters: { name: string; extensions: string[] }[] } }])[1].options;
    expect(options.filters).toEqual([
      { name: 'Audio & Video', extensions: ['mp3', 'flac', 'm4a', 'wav', 'ogg', 'aac', 'opus', 'wma', 'aiff', 'mp4', 'mov', 'webm', 'mkv', 'm4v'] },
    ]);
  });

  it('filesToLocalTracks: records in path order, videos unprobed, audio probed within 4,000 ms', async () => {
    vi.useFakeTimers({ now: 1_000 });
    const made = filesToLocalTracks(['/m/_my-song.MP3', 'C:\\v\\clip.MOV']);
    await vi.advanceTimersByTimeAsync(4_000);
    const [song, clip] = await made;
    expect(Object.keys(song)).toEqual(['id', 'title', 'artist', 'filePath', 'audioUrl', 'durationSec', 'isVideo', 'addedAt']);
    expect(song).toMatchObject({ title: 'my song', artist: '', filePath: '/m/_my-song.MP3', audioUrl: convertFileSrc('/m/_my-song.MP3'), durationSec: 0, isVideo: false });
    expect(clip).toMatchObject({ title: 'clip', audioUrl: localMediaUrl('C:\\v\\clip.MOV', true), durationSec: 0, isVideo: true, addedAt: 1_000 });
    expect(song.id).toMatch(/^local_/);
  });

  it('probeMediaDuration answers the metadata\'s length, 0 for an error, 0 after 4,000 ms; it lets the file go only once the element answered', async () => {
    vi.useFakeTimers();
    const elements: HTMLAudioElement[] = [];
    const Original = window.Audio;
    vi.spyOn(window, 'Audio').mockImplementation(() => {
      const element = new Original();
      elements.push(element);
      return element;
    });
    const reported = probeMediaDuration('http://asset.localhost/a');
    Object.defineProperty(elements[0], 'duration', { value: 12.5 });
    elements[0].dispatchEvent(new Event('loadedmetadata'));
    await expect(reported).resolves.toBe(12.5);

    const failed = probeMediaDuration('http://asset.localhost/b');
    elements[1].dispatchEvent(new Event('error'));
    await expect(failed).resolves.toBe(0);

    const silent = probeMediaDuration('http://asset.localhost/c');
    expect(elements[2].preload).toBe('metadata');
    await vi.advanceTimersByTimeAsync(3_999);
    let answer: number | undefined;
    void silent.then((value) => (answer = value));
    await Promise.resolve();
    expect(answer).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(await silent).toBe(0);
    // It lets the file go at the element's late answer, which changes nothing else.
    expect(elements[2].getAttribute('src')).toBe('http://asset.localhost/c');
    Object.defineProperty(elements[2], 'duration', { value: 3 });
    elements[2].dispatchEvent(new Event('loadedmetadata'));
    expect(elements[2].getAttribute('src')).toBe('');
    expect(await silent).toBe(0);

    // One that never answers lets go after its own bound.
    void probeMediaDuration('http://asset.localhost/d');
    await vi.advanceTimersByTimeAsync(PROBE_BOUND_MS + PROBE_RELEASE_BOUND_MS - 1);
    expect(elements[3].getAttribute('src')).toBe('http://asset.localhost/d');
    await vi.advanceTimersByTimeAsync(1);
    expect(elements[3].getAttribute('src')).toBe('');
  });
});

describe('upload flow', () => {
  function harness(start: Partial<UploadState> = {}, overrides: Partial<UploadServices> = {}) {
    const calls: string[] = [];
    let state: UploadState = { ...IDLE_UPLOAD, ...start };
    const progress: number[] = [];
    const errors: string[] = [];
    const host: UploadHost = {
      state: () => state,
      update: (change) => {
        const before = state.progress;
        state = change(state);
        if (state.progress !== before && state.saving) progress.push(state.progress);
      },
      setError: (text) => errors.push(text),
      showPlaylistsTab: () => calls.push('tab'),
      clickFileInput: () => calls.push('click input'),
      playlistCreated: (playlist) => calls.push(`shown ${playlist.id}`),
      loadPlaylists: async () => void calls.push('reload'),
      expand: (id) => calls.push(`expand ${id}`),
    };
    const added: { playlistId: string; track: Track; silent: boolean }[] = [];
    const services: UploadServices = {
      isDesktop: () => true,
      openDialog: async () => null,
      copyFiles: async (playlistId, paths) => {
        calls.push(`copy ${playlistId} ${paths.join(',')}`);
        return paths.map((srcPath) => ({ srcPath, destPath: `/data/playlists/${playlistId}/${srcPath.slice(srcPath.lastIndexOf('/') + 1)}` }));
      },
      mediaUrl: localMediaUrl,
      createPlaylist: async (name): Promise<Playlist> => {
        calls.push(`create ${name}`);
        return { id: 'new1', name, tracks: [] };
      },
      addTrack: async (playlistId, track, silent) => {
        calls.push(`add ${track.title}`);
        added.push({ playlistId, track, silent });
      },
      probeDuration: async () => 7,
      putCachedBlob: async (id) => void calls.push(`cache ${id}`),
      putMemoryBlob: (id) => void calls.push(`memory ${id}`),
      today: () => '16/12/2026',
      ...overrides,
    };
    return { host, services, calls, added, progress, errors, state: () => state };
  }

  it('desktop: new playlist by date, a copy call per file, silent adds in order with rounded progress, reload, clear, expand', async () => {
    const h = harness({ pendingPaths: ['/home/u/a.mp3', '/home/u/clip.MOV'] });
    await saveUpload(h.host, h.services);
    expect(h.calls).toEqual([
      'create My Playlist 16/12/2026',
      'shown new1',
      'copy new1 /home/u/a.mp3',
      'add a',
      'copy new1 /home/u/clip.MOV',
      'add clip',
      'reload',
      'expand new1',
    ]);
    expect(h.progress).toEqual([50, 100]);
    expect(h.added.every((a) => a.playlistId === 'new1' && a.silent)).toBe(true);
    const [a, clip] = h.added.map((x) => x.track);
    expect(Object.keys(a)).toEqual(['id', 'title', 'artist', 'audioUrl', 'durationSec', 'source', 'isVideo']);
    expect(a).toMatchObject({ artist: '', audioUrl: 'http://asset.localhost/%2Fdata%2Fplaylists%2Fnew1%2Fa.mp3', durationSec: 0, source: 'local', isVideo: false });
    expect(clip).toMatchObject({ audioUrl: 'https://asset.localhost/%2Fdata%2Fplaylists%2Fnew1%2Fclip.MOV', isVideo: true });
    expect(h.state()).toEqual(IDLE_UPLOAD);
    expect(h.errors).toEqual(['']);
  });

  test.each<[string, Partial<UploadState>, boolean]>([
    ['desktop', { pendingPaths: ['/m/a.mp3', '/m/b.mp3', '/m/c.mp3'] }, true],
    ['browser', { pendingFiles: [new File(['a'], 'a.mp3'), new File(['b'], 'b.mp3'), new File(['c'], 'c.mp3')] }, false],
  ])('%s: a retry after a failure on the second file goes into the playlist the first try made, and stores or adds no file twice', async (_, pending, desktop) => {
    let refuse = true;
    const h = harness({ ...pending }, {
      isDesktop: () => desktop,
      addTrack: async (playlistId, track, silent) => {
        h.calls.push(`add ${track.title}`);
        if (track.title === 'b' && refuse) {
          refuse = false;
          throw new Error('Playlist is full');
        }
        h.added.push({ playlistId, track, silent });
      },
    });
    await saveUpload(h.host, h.services);
    expect(h.errors).toEqual(['', 'Playlist is full']);
    expect(h.state()).toMatchObject({ targetId: 'new1', added: 1, saving: false });
    expect(h.state().made.map((t) => t?.title)).toEqual(['a', 'b']);
    const stored = (what: string) => h.calls.filter((c) => c.startsWith(what));
    const before = { copies: stored('copy').length, caches: stored('cache').length };

    await saveUpload(h.host, h.services);
    expect(h.calls.filter((c) => c.startsWith('create'))).toEqual(['create My Playlist 16/12/2026']);
    expect(h.added.map((a) => [a.playlistId, a.track.title])).toEqual([['new1', 'a'], ['new1', 'b'], ['new1', 'c']]);
    expect(new Set(h.added.map((a) => a.track.id)).size).toBe(3);
    // Only the third file is copied or cached on the retry; the second keeps its first copy.
    expect(stored('copy').length - before.copies).toBe(desktop ? 1 : 0);
    expect(stored('cache').length - before.caches).toBe(desktop ? 0 : 1);
    expect(h.state()).toEqual(IDLE_UPLOAD);
  });

  it('choosing another target after a failure adds the files made so far to it, without copying them again', async () => {
    let refuse = true;
    const h = harness({ pendingPaths: ['/m/a.mp3', '/m/b.mp3'], targetId: 'p1' }, {
      addTrack: async (playlistId, track, silent) => {
        if (track.title === 'b' && refuse) {
          refuse = false;
          throw new Error('Playlist is full');
        }
        h.added.push({ playlistId, track, silent });
      },
    });
    await saveUpload(h.host, h.services);
    chooseTarget(h.host, 'p2');
    await saveUpload(h.host, h.services);
    expect(h.added.map((a) => [a.playlistId, a.track.title])).toEqual([['p1', 'a'], ['p2', 'a'], ['p2', 'b']]);
    expect(h.calls.filter((c) => c.startsWith('copy'))).toEqual(['copy p1 /m/a.mp3', 'copy p1 /m/b.mp3']);
  });

  it('a numbered copy gives a numbered title; a typed name is trimmed; a chosen playlist is used as it is', async () => {
    const h = harness({ pendingPaths: ['/m/a.mp3'], newName: '  Road  ' }, {
      copyFiles: async () => [{ srcPath: '/m/a.mp3', destPath: '/d/p/a_1.mp3' }],
    });
    await saveUpload(h.host, h.services);
    expect(h.calls[0]).toBe('create Road');
    expect(h.added[0].track.title).toBe('a 1');
    const chosen = harness({ pendingPaths: ['/m/b.mp3'], targetId: 'p9' });
    await saveUpload(chosen.host, chosen.services);
    expect(chosen.calls.filter((c) => c.startsWith('create'))).toEqual([]);
    expect(chosen.calls[0]).toBe('copy p9 /m/b.mp3');
  });

  it('a rejected copy shows "Upload failed" and keeps the files, the target and the name; saving ends', async () => {
    const h = harness({ pendingPaths: ['/m/a.mp3'], targetId: 'p1', newName: 'kept' }, {
      copyFiles: () => Promise.reject('Failed to copy: permission denied'),
    });
    await saveUpload(h.host, h.services);
    expect(h.errors).toEqual(['', 'Upload failed']);
    expect(h.state()).toEqual({ ...IDLE_UPLOAD, pendingPaths: ['/m/a.mp3'], targetId: 'p1', newName: 'kept' });
    expect(h.calls).not.toContain('reload');
  });

  it('a failure with a message shows it: signed out, nothing is stored or added', async () => {
    const file = new File(['x'], 'x.flac');
    const h = harness({ pendingFiles: [file] }, { isDesktop: () => false, createPlaylist: () => Promise.reject(new Error('Not authenticated')) });
    await saveUpload(h.host, h.services);
    expect(h.errors).toEqual(['', 'Not authenticated']);
    expect(h.calls).toEqual([]);
    expect(h.state().pendingFiles).toEqual([file]);
  });

  it('a second Save while one runs does nothing; nothing pending does nothing', async () => {
    let release: () => void = () => {};
    const h = harness({ pendingPaths: ['/m/a.mp3'], targetId: 'p1' }, {
      copyFiles: (playlistId) => {
        h.calls.push(`copy ${playlistId}`);
        return new Promise((resolve) => (release = () => resolve([{ srcPath: '/m/a.mp3', destPath: '/d/a.mp3' }])));
      },
    });
    const first = saveUpload(h.host, h.services);
    expect(h.state().saving).toBe(true);
    await saveUpload(h.host, h.services);
    release();
    await first;
    expect(h.calls.filter((c) => c.startsWith('copy'))).toHaveLength(1);
    const idle = harness();
    await saveUpload(idle.host, idle.services);
    expect(idle.calls).toEqual([]);
    expect(idle.errors).toEqual([]);
  });

  it('browser: probe, both cache layers, then a silent add of "local:" + id with the whole-second duration', async () => {
    const file = new File(['x'], 'x.flac');
    const h = harness({ pendingFiles: [file], targetId: 'p1' }, { isDesktop: () => false });
    await saveUpload(h.host, h.services);
    const { track, silent } = h.added[0];
    expect(h.calls).toEqual([`cache ${track.id}`, `memory ${track.id}`, 'add x', 'reload', 'expand p1']);
    expect(track).toEqual({ id: track.id, title: 'x', artist: '', audioUrl: `local:${track.id}`, durationSec: 7, source: 'local' });
    expect(silent).toBe(true);
  });

  it('a blob probe that never answers counts 0 after 4,000 ms', async () => {
    vi.useFakeTimers();
    const probed = boundedProbe(new Promise<number>(() => {}));
    await vi.advanceTimersByTimeAsync(4_000);
    await expect(probed).resolves.toBe(0);
    await expect(boundedProbe(Promise.resolve(3))).resolves.toBe(3);
  });

  it('Files: desktop dialog over 13 extensions without "aiff"; a single path becomes a list; cancelled changes nothing', async () => {
    expect(UPLOAD_EXTENSIONS).toEqual(['mp3', 'flac', 'm4a', 'wav', 'ogg', 'aac', 'opus', 'wma', 'mp4', 'mov', 'webm', 'mkv', 'm4v']);
    const openDialog = vi.fn(async () => '/m/a.mp3' as string | string[] | null);
    const h = harness({ pendingPaths: ['/old.mp3'] }, { openDialog });
    await pickFiles(h.host, h.services);
    expect(openDialog).toHaveBeenCalledWith({ multiple: true, filters: [{ name: 'Audio & Video', extensions: [...UPLOAD_EXTENSIONS] }] });
    expect(h.state().pendingPaths).toEqual(['/m/a.mp3']);
    expect(h.calls).toEqual(['tab']);
    openDialog.mockResolvedValueOnce(null);
    await pickFiles(h.host, h.services);
    expect(h.state().pendingPaths).toEqual(['/m/a.mp3']);
    cancelUpload(h.host);
    expect(h.state()).toEqual(IDLE_UPLOAD);
  });

  it('Files in a browser clicks the hidden input; its change takes the files and empties the value', async () => {
    const h = harness({}, { isDesktop: () => false });
    await pickFiles(h.host, h.services);
    expect(h.calls).toEqual(['click input']);
    const input = document.createElement('input');
    input.type = 'file';
    const file = new File(['x'], 'x.flac');
    Object.defineProperty(input, 'files', { value: [file], configurable: true });
    filesChosen(h.host, input);
    expect(h.state().pendingFiles).toEqual([file]);
    expect(h.calls).toEqual(['click input', 'tab']);
    Object.defineProperty(input, 'files', { value: [], configurable: true });
    filesChosen(h.host, input);
    expect(h.state().pendingFiles).toEqual([file]);
    expect(input.value).toBe('');
  });
});
