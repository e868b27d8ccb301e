#!/usr/bin/env python3
"""Click to first paint across an update: the test build, copied into a
scratch program folder, runs under xvfb-run against the loopback update host
with a signed package of itself; the page presses the update button, and the
restarted page reports its first contentful paint. Prints the time from the
click to that paint (download, verification, unpack, swap, teardown, start
and load), the median of a few runs.

    xvfb-run is started by the script; run after scripts/setup.sh --test:
    python3 bench/update_restart_bench.py [runs]   (default 3)
"""
import base64, os, re, shutil, statistics, subprocess, sys, tempfile

root = os.path.abspath(os.path.join(os.path.dirname(__file__), '..'))
build = os.environ.get('PAVIX_BUILD', os.path.join(root, 'build', 'native-test'))
runs = int(sys.argv[1]) if len(sys.argv) > 1 else 3


def copy_program(folder, marker):
    os.makedirs(os.path.join(folder, 'webext'))
    shutil.copy2(os.path.join(build, 'pavix-music'), folder)
    shutil.copy2(os.path.join(build, 'webext', 'pavix_asset_extension.so'), os.path.join(folder, 'webext'))
    with open(os.path.join(folder, '.pavix-release'), 'w') as f:
        f.write(marker + '\n')


with tempfile.TemporaryDirectory() as work:
    packages = os.path.join(work, 'packages')
    os.makedirs(packages)
    subprocess.run(['minisign', '-G', '-W', '-p', f'{work}/k.pub', '-s', f'{work}/k.key'], check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    copy_program(os.path.join(work, 'release'), 'release 1.0.4')
    subprocess.run(['tar', '-czf', f'{packages}/good.tar.gz', '-C', f'{work}/release', '.'], check=True)
    subprocess.run(['minisign', '-S', '-W', '-s', f'{work}/k.key', '-m', f'{packages}/good.tar.gz', '-t',
                    'version:1.0.4 target:linux-x86_64'], check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL)
    pubkey = base64.b64encode(open(f'{work}/k.pub', 'rb').read()).decode()
    size = os.path.getsize(f'{packages}/good.tar.gz')
    host = subprocess.Popen(['node', os.path.join(root, 'tests/fakes/update-host.mjs'), '--dir', packages],
                            stdout=subprocess.PIPE, text=True)
    try:
        base = host.stdout.readline().strip()
        figures = []
        for run in range(runs):
            app = os.path.join(work, f'app{run}')
            copy_program(app, 'release 1.0.3')
            env = dict(os.environ, XDG_DATA_HOME=f'{work}/data', XDG_CACHE_HOME=f'{work}/cache', NO_AT_BRIDGE='1',
                       PAVIX_TEST_UPDATE_PUBKEY=pubkey,
                       PAVIX_TEST_UPDATE_ENDPOINT=f'{base}/v/1.0.4/latest.json?package=good.tar.gz&once=1',
                       LSAN_OPTIONS='detect_leaks=0')
            out = subprocess.run(['flock', '/tmp/pavix-port-3001.lock', 'timeout', '120', 'xvfb-run', '-a',
                                  f'{app}/pavix-music', f'--self-test={root}/bench/update_restart_bench.js'],
                                 env=env, capture_output=True, text=True).stdout
            click = re.search(r'BENCH-CLICK (\d+)', out)
            paint = re.search(r'BENCH-PAINT (\d+)', out)
            if not click or not paint:
                print('run failed:\n' + out[-2000:])
                continue
            figures.append(int(paint.group(1)) - int(click.group(1)))
            # The next run starts offered again.
            host.kill()
            host.wait()
            host = subprocess.Popen(['node', os.path.join(root, 'tests/fakes/update-host.mjs'), '--dir', packages],
                                    stdout=subprocess.PIPE, text=True)
            base = host.stdout.readline().strip()
        if figures:
            print(f'click to first paint after the restart: median {statistics.median(figures):.0f} ms '
                  f'over {len(figures)} runs ({", ".join(map(str, figures))} ms), package {size / 1e6:.1f} MB')
    finally:
        host.kill()
        host.wait()
