#!/usr/bin/env python3
"""Start-up to first paint and memory of Pavix Music against a bare
WebKitGTK window showing the same page.

Run under an X server, e.g.  xvfb-run -a python3 bench/startup_memory.py
Needs build/native/pavix-music (or $PAVIX_APP) and pavix-serve (or
$PAVIX_SERVE); builds bench/bare_webview.c into build/bench/.

Memory is the proportional set size summed over the process and all its
descendants (WebKit's web and network processes included), sampled while the
page is shown.
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from proc_memory import descendants, pss_kib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
APP = os.environ.get("PAVIX_APP", os.path.join(ROOT, "build/native/pavix-music"))
SERVE = os.environ.get("PAVIX_SERVE", os.path.join(ROOT, "build/native/pavix-serve"))
BARE = os.path.join(ROOT, "build/bench/bare_webview")
ROUNDS = int(os.environ.get("ROUNDS", "3"))
HOLD_S = 3

PAINT_SCRIPT = """
const painted = await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(Date.now()))));
await new Promise(r => setTimeout(r, %d));
return { painted };
""" % (HOLD_S * 1000)


def build_bare():
    os.makedirs(os.path.dirname(BARE), exist_ok=True)
    flags = subprocess.check_output(["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1", "gtk+-3.0"], text=True).split()
    subprocess.check_call(["cc", "-O2", "-o", BARE, os.path.join(ROOT, "bench/bare_webview.c"), *flags])


def find_painted(value):
    """The "painted" member anywhere in the self-test's JSON report."""
    if isinstance(value, dict):
        if "painted" in value:
            return float(value["painted"])
        for item in value.values():
            found = find_painted(item)
            if found is not None:
                return found
    return None


def measure(cmd, marker):
    """Runs cmd; returns (ms from start to first paint, PSS KiB while shown).

    Memory is sampled every 250 ms while the process runs; the sample taken
    closest to half-way through the hold after the first paint counts."""
    start_ms = time.time() * 1000
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                            env=dict(os.environ, XDG_DATA_HOME=tempfile.mkdtemp()))
    samples = []
    stop = threading.Event()

    def sample():
        while not stop.is_set() and proc.poll() is None:
            samples.append((time.time() * 1000, pss_kib(descendants(proc.pid))))
            stop.wait(0.25)

    sampler = threading.Thread(target=sample)
    sampler.start()
    painted = None
    for line in proc.stdout:
        if line.startswith(marker):
            painted = find_painted(json.loads(line[len(marker):])) if marker == "SELFTEST" else float(line.split()[1])
            break
    proc.wait(timeout=60)
    stop.set()
    sampler.join()
    if painted is None:
        sys.exit(f"no first paint reported by {cmd[0]}")
    target = painted + HOLD_S * 500
    memory = min(samples, key=lambda s: abs(s[0] - target))[1]
    return painted - start_ms, memory


def main():
    for path in (APP, SERVE):
        if not os.path.exists(path):
            sys.exit(f"missing {path}: build first (scripts/setup.sh)")
    build_bare()
    server = subprocess.Popen([SERVE, "--port", "0"], stdout=subprocess.PIPE, text=True)
    url = server.stdout.readline().strip()
    script = tempfile.NamedTemporaryFile("w", suffix=".js", delete=False)
    script.write(PAINT_SCRIPT)
    script.close()
    app, bare = [], []
    try:
        for _ in range(ROUNDS):
            app.append(measure([APP, f"--self-test={script.name}"], "SELFTEST"))
            bare.append(measure([BARE, url, str(HOLD_S)], "PAINTED"))
    finally:
        server.terminate()
    a_ms = statistics.median(x[0] for x in app)
    b_ms = statistics.median(x[0] for x in bare)
    a_kib = statistics.median(x[1] for x in app)
    b_kib = statistics.median(x[1] for x in bare)
    print(f"rounds                       {ROUNDS}")
    print(f"start-up to first paint (ms) app {a_ms:.0f}  bare {b_ms:.0f}  ratio {a_ms / b_ms:.2f}")
    print(f"memory, PSS summed (MiB)     app {a_kib / 1024:.1f}  bare {b_kib / 1024:.1f}  ratio {a_kib / b_kib:.2f}")


if __name__ == "__main__":
    main()
