// Runs inside window "main" of the real executable as the body of an async
// function after wait.js (ipc_window_test.cpp fills in %DIR% and checks the
// result): the IPC bridge as the page sees it.
const ipc = window.__PAVIX_IPC__;
const settle = (promise) =>
  promise.then(
    (value) => ({ ok: true, value }),
    (error) => ({ ok: false, error, type: typeof error }),
  );
const call = (cmd, args) => settle(ipc.invoke(cmd, args));
const post = (message) => settle(window.webkit.messageHandlers.pavixIpc.postMessage(message));
const out = {};

const descriptor = Object.getOwnPropertyDescriptor(window, '__PAVIX_IPC__');
try {
  window.__PAVIX_IPC__ = null;
} catch (e) {
  // strict-mode assignment may throw; the value must stay either way
}
out.bridge = {
  type: typeof ipc,
  frozen: Object.isFrozen(ipc),
  writable: descriptor.writable,
  configurable: descriptor.configurable,
  same: window.__PAVIX_IPC__ === ipc,
};

// The program's commands.
out.buildInfo = await call('get_app_build_info');
out.buildInfoKeys = out.buildInfo.ok ? Object.keys(out.buildInfo.value) : null;
out.buildInfoExtraArgs = await call('get_app_build_info', { extra: [1, 2], dirPath: 3 });
out.noArgs = await call('get_app_build_info');
out.caseDiffers = await call('Get_App_Build_Info');
out.prefix = await call('get_app_build');
out.nonObjectArgs = [
  await call('get_app_build_info', null),
  await call('get_app_build_info', 5),
  await call('get_app_build_info', [1, 2]),
];
out.taskThrows = await call('self_test_throw_in_task');
out.dirPathMissing = await call('read_audio_files_in_dir', {});
out.dirPathNumber = await call('read_audio_files_in_dir', { dirPath: 5 });
out.scan = await call('read_audio_files_in_dir', { dirPath: '%DIR%' });
out.notADir = await call('read_audio_files_in_dir', { dirPath: '%DIR%/b.mp3' });
out.copy = await call('copy_files_to_playlist_dir', { playlistId: 'p1', filePaths: ['%DIR%/b.mp3'] });
out.copyBadId = await call('copy_files_to_playlist_dir', { playlistId: '../x', filePaths: [] });
out.copyMissingPaths = await call('copy_files_to_playlist_dir', { playlistId: 'p1' });

// The shell's commands go through the capability of window "main".
out.shell = {
  dialogOpen: await call('plugin:dialog|open', { options: 5 }),
  startDragging: await call('plugin:window|start_dragging', { label: 'main' }),
  dialogSave: await call('plugin:dialog|save', {}),
  log: await call('plugin:log|log', { level: 1, message: 'x' }),
  minimize: await call('plugin:window|minimize', { label: 'main' }),
  close: await call('plugin:window|close', { label: 'main' }),
  grantedNotBuilt: await call('plugin:path|join', {}),
  version: await call('plugin:app|version'),
  name: await call('plugin:app|name'),
  identifier: await call('plugin:app|identifier'),
  openFile: await call('plugin:shell|open', { path: 'file:///etc/passwd' }),
};

// Events: a listener hears an emit until it is removed. A second listener,
// added after the removal, hears the same later emit: once it has, the removed
// one has had its chance.
const heard = [];
const handler = ipc.transformCallback((event) => heard.push(event));
const listened = await call('plugin:event|listen', { event: 'selftest-ping', target: { kind: 'Any' }, handler });
const emitted = await call('plugin:event|emit', { event: 'selftest-ping', payload: { n: 1, text: 'h\u00e9 \u2028' } });
await waitFor(() => heard.length > 0, 5000, 20);
const heardBefore = heard.slice();
const unlistened = await call('plugin:event|unlisten', { event: 'selftest-ping', eventId: listened.value });
const witness = [];
await call('plugin:event|listen', { event: 'selftest-ping', handler: ipc.transformCallback((event) => witness.push(event.payload)) });
await call('plugin:event|emit', { event: 'selftest-ping', payload: { n: 2 } });
await waitFor(() => witness.length > 0, 5000, 20);
out.events = {
  listened,
  emitted,
  unlistened,
  heardBefore,
  heardAfter: heard,
  witness,
  badName: await call('plugin:event|listen', { event: 'bad name!', handler }),
};

// The secret as the bridge writes it into a call: its JSON.stringify asks an
// inherited toJSON first, with the message as `this`. The report carries it
// reversed, so that the test can look for the real value in the output.
let caught = null;
Object.defineProperty(Object.prototype, 'toJSON', {
  configurable: true,
  writable: true,
  value: function toJSON() {
    if (caught === null && typeof this.secret === 'string' && 'cmd' in this) caught = this.secret;
    return this;
  },
});
await call('get_app_build_info');
delete Object.prototype.toJSON;
out.secret = {
  reversed: typeof caught === 'string' ? caught.split('').reverse().join('') : null,
  works: typeof caught === 'string' ? await post(JSON.stringify({ secret: caught, cmd: 'get_app_build_info', args: {} })) : null,
};

// Messages that are not bridge calls.
out.malformed = {
  object: await post({ cmd: 'get_app_build_info', args: {} }),
  notJson: await post('{"cmd":'),
  deep: await post('['.repeat(100000)),
  noSecret: await post(JSON.stringify({ cmd: 'get_app_build_info', args: {} })),
};

// A frame of the page: no bridge of its own; the handler it can see refuses
// calls without the secret. Its load is no new top-level document, so the
// page's listeners stay.
const frameHeard = [];
await call('plugin:event|listen', {
  event: 'selftest-after-frame',
  handler: ipc.transformCallback((event) => frameHeard.push(event.payload)),
});
const frame = document.createElement('iframe');
frame.src = '/privacy';
document.body.appendChild(frame);
// Only the frame's own document, which has its title, shows what the frame got.
const frameTitle = (await waitFor(() => frame.contentDocument?.title, 10000, 20)) ?? null;
const fw = frame.contentWindow;
const framePost = (message) => settle(fw.webkit.messageHandlers.pavixIpc.postMessage(message));
out.frame = {
  title: frameTitle,
  bridge: typeof fw.__PAVIX_IPC__,
  noSecret: await framePost(JSON.stringify({ cmd: 'get_app_build_info', args: {} })),
  wrongSecret: await framePost(JSON.stringify({ secret: 'ab'.repeat(32), cmd: 'get_app_build_info', args: {} })),
  // Same origin: the frame can reach the parent's globals, as the browser allows.
  parentReach: typeof fw.parent.__PAVIX_IPC__,
};
frame.remove();
await call('plugin:event|emit', { event: 'selftest-after-frame', payload: 'still here' });
await waitFor(() => frameHeard.length > 0, 5000, 20);
out.frame.listenerAfterFrameLoad = frameHeard;

return out;
