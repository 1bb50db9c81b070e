#!/usr/bin/env python3
"""Timed runs of the launcher on the demo catalogue (medians over N runs).

spawn:    launcher start -> Java process executing (polled every 0.5 ms in /proc; no fixed wait of
          the start sequence lies before it)
navigate: first 200 answer of the readiness probe -> the navigation call, from the launcher's own
          log lines (same clock; includes the 100 ms pause after each probe)
shown:    launcher start -> the launcher's log line of the start page's completed navigation (wall
          clock); it includes the fixed waits of the start sequence: 1500 ms after Java's start and
          100 ms after each probe

Usage: bench/host/launch_timing.py [build-dir] [runs]
Runs offscreen with BL_DIALOGS=auto in a temporary home; each run ends Java through /exit?code=0.
"""
import os, re, statistics, subprocess, sys, tempfile, threading, time, urllib.request

build = sys.argv[1] if len(sys.argv) > 1 else "build"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
launcher = os.path.join(build, "demo", "catalog", "RQCatalog")
stamp = re.compile(r"\((\d+),(\d{3})\)")


def ms(line):
    m = stamp.search(line)
    return int(m.group(1)) * 1000 + int(m.group(2))


def java_seen(pid):
    """True once a child of pid runs the catalogue's Java main class."""
    try:
        children = open(f"/proc/{pid}/task/{pid}/children").read().split()
    except OSError:
        return False
    for child in children:
        try:
            if b"FrameworkMain" in open(f"/proc/{child}/cmdline", "rb").read():
                return True
        except OSError:
            pass
    return False


def watch_spawn(pid, start, result):
    deadline = start + 30
    while time.time() < deadline:
        if java_seen(pid):
            result.append((time.time() - start) * 1000)
            return
        time.sleep(0.0005)


spawn, navigate, shown = [], [], []
for run in range(runs):
    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ, HOME=tmp, XDG_CONFIG_HOME=tmp + "/cfg", XDG_DATA_HOME=tmp + "/data",
                   BL_REGISTRY_ROOT=tmp + "/reg", QT_QPA_PLATFORM="offscreen", BL_DIALOGS="auto",
                   QTWEBENGINE_DISABLE_SANDBOX="1", BL_DEMO_RECORD=tmp + "/record.txt")
        start = time.time()
        proc = subprocess.Popen([launcher], env=env, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True)
        seen = []
        watcher = threading.Thread(target=watch_spawn, args=(proc.pid, start, seen))
        watcher.start()
        lines, probe_ok, nav, done = [], None, None, None
        for line in proc.stderr:
            lines.append(line)
            if probe_ok is None and 'status = "200"' in line:
                probe_ok = ms(line)
            if nav is None and "NavigateBrowser:" in line:
                nav = ms(line)
            if "NavigationCompleted:" in line and "IsSuccess = -1" in line:
                done = round((time.time() - start) * 1000)
                break
        watcher.join()
        record = open(tmp + "/record.txt").read().splitlines()
        port = next(l.split("=")[1] for l in record if l.startswith("arg\tembeddedWebAppPort="))
        urllib.request.urlopen(f"http://127.0.0.1:{port}/catalogOffline{port}/exit?code=0").read()
        proc.communicate(timeout=30)
        spawn.append(seen[0])
        navigate.append((nav - probe_ok) % 60000)
        shown.append(done)
        print(f"run {run + 1}: spawn {spawn[-1]:.0f} ms, 200 -> navigate {navigate[-1]} ms, shown {done} ms", flush=True)

print(f"median spawn {statistics.median(spawn):.0f} ms, median 200 -> navigate {statistics.median(navigate):.0f} ms, "
      f"median shown {statistics.median(shown):.0f} ms")
