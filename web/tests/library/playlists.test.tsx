import { afterEach, describe, expect, test } from 'vitest';
import { cleanup, render } from '@testing-library/react';
import { getLocalPlaylists, LOCAL_LIBRARY_KEY, saveLocalPlaylists, type LocalPlaylist, type LocalTrack } from '@/library/localLibrary';
import { mergeLocalLibrary } from '@/library/playlists/localMerge';
import { filterTracks, isLocalTrack, readPlaylists, withTrackAdded } from '@/library/playlists/rules';
import { IDLE_UPLOAD, UploadPanel } from '@/library/playlists/UploadPanel';
import type { Track } from '@/player/track';

afterEach(() => {
  cleanup();
  localStorage.clear();
});

const t = (id: string, title?: string, artist = ''): Track => ({ id, title, artist, audioUrl: '', durationSec: 0, source: 'youtube' });

describe('playlists from the service', () => {
  test('embed ids come from the media URL; a stored reel flag is replaced', () => {
    const [playlist] = readPlaylists([
      {
        id: 'p1',
        name: 'Mix',
        tracks: [
          { id: 'a', artist: 'A', audioUrl: 'yt:abc', durationSec: 10, source: 'youtube' },
          { id: 'b', artist: 'B', audioUrl: 'fbreel:55', durationSec: 0, source: 'facebook' },
          { id: 'c', artist: 'C', audioUrl: 'fb:66', durationSec: 0, source: 'facebook', facebookIsReel: true },
          { id: 'd', artist: 'D', audioUrl: 'tt:77', durationSec: 0, source: 'tiktok', tiktokId: 'own' },
        ],
      },
    ]);
    expect(playlist.tracks.map(({ youtubeId, tiktokId, facebookId, facebookIsReel }) => ({ youtubeId, tiktokId, facebookId, facebookIsReel }))).toEqual([
      { youtubeId: 'abc', tiktokId: undefined, facebookId: undefined, facebookIsReel: undefined },
      { youtubeId: undefined, tiktokId: undefined, facebookId: '55', facebookIsReel: true },
      { youtubeId: undefined, tiktokId: undefined, facebookId: '66', facebookIsReel: undefined },
      { youtubeId: undefined, tiktokId: 'own', facebookId: undefined, facebookIsReel: undefined },
    ]);
  });

  test('values of the wrong type read as absent and never break the list', () => {
    expect(readPlaylists({ data: [] })).toEqual([]);
    const list = readPlaylists([
      null,
      { id: 9, name: 'numeric id' },
      { id: 'p', name: { toString: 'x' }, tracks: 'none' },
      { id: 'q', name: 'Q', tracks: [null, { id: 3 }, { id: 'ok', title: 5, artist: null, thumbnailUrl: ['x'], durationSec: '12', audioUrl: 7 }] },
    ]);
    expect(list.map((p) => [p.id, p.name, p.tracks.length])).toEqual([
      ['p', '', 0],
      ['q', 'Q', 1],
    ]);
    expect(list[1].tracks[0]).toEqual({ id: 'ok', artist: '', audioUrl: '', durationSec: 0, source: '' });
  });
});

describe('track filter', () => {
  const tracks = [t('1', 'Rain Song', 'Alpha'), t('2', undefined, 'Beta Rain'), t('3', 'Sun', 'Gamma'), t('4', 'rainy day', 'Delta')];

  test.each([
    { query: '', ids: ['1', '2', '3', '4'] },
    { query: 'RAIN', ids: ['1', '2', '4'] },
    { query: 'gam', ids: ['3'] },
    { query: ' rain', ids: ['2'] },
    { query: 'none', ids: [] },
  ])('"$query"', ({ query, ids }) => {
    expect(filterTracks(tracks, query).map(({ track }) => track.id)).toEqual(ids);
  });

  test('drawn rows keep their index in the whole playlist', () => {
    expect(filterTracks(tracks, 'rain').map(({ index }) => index)).toEqual([0, 1, 3]);
  });

  test('local files are marked by URL or source', () => {
    expect([{ audioUrl: 'local:x' }, { audioUrl: 'asset://x' }, { source: 'local' }, { audioUrl: 'http://asset.localhost/x' }].map((f) => isLocalTrack({ ...t('x'), ...f }))).toEqual([
      true,
      true,
      true,
      false,
    ]);
  });

  test('an add puts a copy first, never a second copy', () => {
    const playlist = { id: 'p', name: 'P', tracks: [t('a'), t('b')] };
    expect(withTrackAdded(playlist, t('c')).tracks.map((x) => x.id)).toEqual(['c', 'a', 'b']);
    expect(withTrackAdded(playlist, t('b'))).toBe(playlist);
  });
});

describe('local library', () => {
  const local = (id: string, audioUrl = `http://asset.localhost/${id}.mp3`): LocalTrack => ({
    id, title: id, artist: '', filePath: `/m/${id}.mp3`, audioUrl, durationSec: 1, isVideo: false, addedAt: 1,
  });

  test('two stored playlists sharing a track become one playlist holding it once', () => {
    const stored: LocalPlaylist[] = [
      { id: 'a', name: 'A', createdAt: 1, tracks: [local('x'), local('y')] },
      { id: 'b', name: 'B', createdAt: 2, tracks: [local('y'), local('z')] },
    ];
    saveLocalPlaylists(stored);
    const merged = mergeLocalLibrary(getLocalPlaylists(), false, 1234);
    expect(merged).toEqual({ id: 'local_library', name: 'Local Library', createdAt: 1234, tracks: [local('x'), local('y'), local('z')] });
    expect(mergeLocalLibrary(stored, true, 1)?.name).toBe('Nhạc trên máy');
    expect(mergeLocalLibrary([], false, 1)).toBeNull();
  });

  test.each(['{broken', '{"not":"a list"}', '[{"id":"a","tracks":"x"}]', '[1]'])('unreadable stored text %s reads as empty and stays stored', (text) => {
    localStorage.setItem(LOCAL_LIBRARY_KEY, text);
    expect(getLocalPlaylists()).toEqual([]);
    expect(localStorage.getItem(LOCAL_LIBRARY_KEY)).toBe(text);
  });

  test('a missing video flag is filled from the file name and written back', () => {
    const { isVideo: _drop, ...withoutFlag } = local('v', 'http://asset.localhost/clip.WEBM');
    void _drop;
    const { isVideo: _d2, ...pathOnly } = { ...local('w', ''), filePath: '/m/w.mkv' };
    void _d2;
    localStorage.setItem(LOCAL_LIBRARY_KEY, JSON.stringify([{ id: 'a', name: 'A', createdAt: 1, tracks: [withoutFlag, pathOnly, local('s')] }]));
    expect(getLocalPlaylists()[0].tracks.map((x) => x.isVideo)).toEqual([true, true, false]);
    expect(JSON.parse(localStorage.getItem(LOCAL_LIBRARY_KEY) ?? '')[0].tracks[0].isVideo).toBe(true);
  });
});

describe('upload panel', () => {
  const file = (name: string) => new File(['x'], name);

  test.each([
    { vi: false, count: '2 file(s) selected', save: 'Save' },
    { vi: true, count: '2 file đã chọn', save: 'Lưu' },
  ])('two pending files in either language', ({ vi, count, save }) => {
    const { container } = render(
      <UploadPanel
        state={{ ...IDLE_UPLOAD, pendingFiles: [file('First Song.mp3'), file('b.side.flac')] }}
        playlists={[{ id: 'p', name: 'Mine', tracks: [] }]}
        isVietnamese={vi}
        onTarget={() => {}}
        onNewName={() => {}}
        onCancel={() => {}}
        onSave={() => {}}
      />,
    );
    expect(container.querySelector('[data-upload-count]')?.textContent).toBe(count);
    expect([...container.querySelectorAll('[data-upload-names] li')].map((li) => li.textContent)).toEqual(['First Song', 'b.side']);
    expect(container.querySelector('[data-upload-save]')?.textContent).toBe(save);
    expect(container.querySelector('[data-upload-name]')).not.toBeNull();
    expect([...container.querySelectorAll('option')].map((o) => o.textContent)).toEqual([vi ? '+ Tạo playlist mới' : '+ New playlist', 'Mine']);
  });

  test('while saving both buttons are disabled and the progress shows', () => {
    const { container } = render(
      <UploadPanel
        state={{ ...IDLE_UPLOAD, pendingPaths: ['/home/u/Music/a.mp3', 'C:\\Music\\clip.MOV'], targetId: 'p', saving: true, progress: 50 }}
        playlists={[{ id: 'p', name: 'Mine', tracks: [] }]}
        isVietnamese={false}
        onTarget={() => {}}
        onNewName={() => {}}
        onCancel={() => {}}
        onSave={() => {}}
      />,
    );
    expect([...container.querySelectorAll('[data-upload-names] li')].map((li) => li.textContent)).toEqual(['a', 'clip']);
    expect((container.querySelector('[data-upload-save]') as HTMLButtonElement).disabled).toBe(true);
    expect((container.querySelector('[data-upload-cancel]') as HTMLButtonElement).disabled).toBe(true);
    expect(container.querySelector('[data-upload-save]')?.textContent).toBe('Saving…');
    expect(container.querySelector('[data-upload-progress]')?.textContent).toBe('50%');
    expect(container.querySelector('[data-upload-name]')).toBeNull();
  });
});
