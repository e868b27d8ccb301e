#!/usr/bin/env python3
"""Local media copies in the real window: the time from a slide's activation
to its first sound (a 50 MB audio copy, read whole through the asset
protocol) or first frame (a 50 MB video copy, streamed), and the memory of
the page (the web process) and of the whole program while they play.

    python3 bench/local_media_bench.py [runs]    (default 3; starts xvfb-run itself)

Needs build/native-test/pavix-music (or $PAVIX_APP), sox and gst-launch-1.0.
Each run starts from empty browser storage, so nothing is cached before.
"""
import json, os, re, statistics, subprocess, sys, tempfile, threading, time
from urllib.parse import quote

from proc_memory import descendants, pss_kib

root = os.path.abspath(os.path.join(os.path.dirname(__file__), '..'))
app = os.environ.get('PAVIX_APP', os.path.join(root, 'build', 'native-test', 'pavix-music'))
runs = int(sys.argv[1]) if len(sys.argv) > 1 else 3
MB = 1024 * 1024


def web_processes(pids):
    found = []
    for p in pids:
        try:
            with open(f'/proc/{p}/comm') as f:
                # The name is cut at 15 characters: "WebKitWebProces".
                if 'WebProces' in f.read():
                    found.append(p)
        except OSError:
            pass
    return found


def run_app(work, scripts, constants, sample=False):
    body = ''.join(f'const {k} = {json.dumps(v)};\n' for k, v in constants.items())
    body += '\n'.join(open(script).read() for script in scripts)
    path = os.path.join(work, os.path.basename(scripts[-1]))
    with open(path, 'w') as f:
        f.write(body)
    env = dict(os.environ, HOME=f'{work}/home', XDG_DATA_HOME=f'{work}/data', XDG_CACHE_HOME=f'{work}/cache',
               XDG_CONFIG_HOME=f'{work}/config', NO_AT_BRIDGE='1', LSAN_OPTIONS='detect_leaks=0')
    proc = subprocess.Popen(['flock', '/tmp/pavix-port-3001.lock', 'timeout', '200', 'xvfb-run', '-a',
                             '-s', '-screen 0 1280x1024x24', app, f'--self-test={path}', '--self-test-timeout=150'],
                            env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    peak = {'page': 0, 'all': 0}
    stop = threading.Event()

    def sampler():
        while not stop.is_set() and proc.poll() is None:
            pids = descendants(proc.pid)
            peak['all'] = max(peak['all'], pss_kib(pids))
            peak['page'] = max(peak['page'], pss_kib(web_processes(pids)))
            stop.wait(0.2)

    thread = threading.Thread(target=sampler)
    if sample:
        thread.start()
    out = proc.communicate()[0]
    stop.set()
    if sample:
        thread.join()
    match = re.search(r'^SELFTEST (.*)$', out, re.M)
    report = json.loads(match.group(1)) if match else None
    if not report or not report.get('ok'):
        print('run failed:\n' + out[-3000:])
        return None, peak
    return report.get('result'), peak


with tempfile.TemporaryDirectory() as work:
    music = os.path.join(work, 'home', 'Music')
    os.makedirs(music)
    audio = os.path.join(music, 'big audio.wav')
    video = os.path.join(music, 'big clip.mov')
    # 50 MB of 16-bit stereo at 48 kHz: about 273 s of sound.
    subprocess.run(['sox', '-n', '-r', '48000', '-c', '2', '-b', '16', audio, 'synth', '273', 'sine', '440'], check=True)
    subprocess.run(['gst-launch-1.0', '-q', 'videotestsrc', 'num-buffers=900', 'pattern=snow', '!',
                    'video/x-raw,width=640,height=360,framerate=30/1', '!', 'videoconvert', '!',
                    'avenc_mpeg4', 'bitrate=14000000', '!', 'qtmux', '!', 'filesink', f'location={video}'], check=True)
    sizes = {name: round(os.path.getsize(p) / MB, 1) for name, p in (('audio', audio), ('video', video))}
    track = lambda i, title, url, is_video: {'id': f'bench-{i}', 'title': title, 'artist': 'Bench', 'audioUrl': url,
                                            'durationSec': 0, 'source': 'local', 'isVideo': is_video}
    context = {'type': 'playlist', 'id': 'bench', 'name': 'Local media', 'tracks': [
        track(1, 'Big audio', 'http://asset.localhost/' + quote(audio, safe="-_.!~*'()"), False),
        track(2, 'Big clip', 'https://asset.localhost/' + quote(video, safe="-_.!~*'()"), True)]}
    store = os.path.join(root, 'native', 'tests', 'app', 'feed_store_selftest.js')
    figures = []
    for n in range(runs):
        for folder in ('data', 'cache', 'config'):
            subprocess.run(['rm', '-rf', os.path.join(work, folder)], check=True)
        stored, _ = run_app(work, [store], {'CONTEXT': context})
        if not stored:
            continue
        result, peak = run_app(work, [os.path.join(root, 'native', 'tests', 'app', 'wait.js'),
                                      os.path.join(root, 'native', 'tests', 'app', 'feed_common.js'),
                                      os.path.join(root, 'bench', 'local_media_bench.js')], {}, sample=True)
        if result and result.get('audioMs') is not None and result.get('videoMs') is not None:
            figures.append((result['audioMs'], result['videoMs'], peak['page'], peak['all']))
            print(f'run {n + 1}: audio {result["audioMs"]} ms, video {result["videoMs"]} ms, '
                  f'page {peak["page"] / 1024:.0f} MiB, program {peak["all"] / 1024:.0f} MiB (peak PSS)')
    if not figures:
        sys.exit('no run succeeded')
    median = lambda i: statistics.median(f[i] for f in figures)
    print(f'files: audio {sizes["audio"]} MiB, video {sizes["video"]} MiB; {len(figures)} runs, medians:')
    print(f'  activation to sound, audio copy read whole: {median(0):.0f} ms')
    print(f'  activation to first frame, video copy streamed: {median(1):.0f} ms')
    print(f'  page memory (web process, peak PSS): {median(2) / 1024:.0f} MiB; whole program: {median(3) / 1024:.0f} MiB')
