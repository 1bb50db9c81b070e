#!/usr/bin/env python3
"""First visible window: the launcher on the demo catalogue against a bare Qt Widgets program showing
the same splash picture (build/bench/floor/bare_splash), alternating in one run, medians over N
runs each and their ratio.

Both run on the X server of DISPLAY (run under xvfb-run); the time is from the start of the process
to the first window of that process mapped on the screen, seen through xev's MapNotify events on the
root window. Each run ends the program with SIGTERM once its window is shown.

Each run has a home folder of its own, so every start is a user's first; with --same-home all runs
share one, prepared by a start of each program that is not counted (a user's later starts).

Usage: xvfb-run -a bench/host/first_window_timing.py [--same-home] [build-dir] [runs]
"""
import os, queue, re, signal, statistics, subprocess, sys, tempfile, threading, time

args = sys.argv[1:]
same_home = "--same-home" in args
args = [a for a in args if a != "--same-home"]
build = args[0] if len(args) > 0 else "build"
runs = int(args[1]) if len(args) > 1 else 10
catalog = os.path.join(build, "demo", "catalog")
launcher = os.path.join(catalog, "RQCatalog")
bare_splash = os.path.join(build, "bench", "floor", "bare_splash")
picture = os.path.join(catalog, "logos", "start.png")
if "DISPLAY" not in os.environ:
    sys.exit("no DISPLAY: run under xvfb-run")

maps = queue.Queue()  # (time, window) of every window mapped on the root


def watch_maps(xev):
    window = re.compile(r"window (0x[0-9a-f]+), override")
    for line in xev.stdout:
        m = window.search(line)
        if m:
            maps.put((time.time(), m.group(1)))


def window_pid(window):
    out = subprocess.run(["xprop", "-id", window, "_NET_WM_PID"], capture_output=True, text=True).stdout
    m = re.search(r"= (\d+)", out)
    return int(m.group(1)) if m else None


def first_window(command, env):
    """ms from the start of command to the first window of its own that is mapped."""
    while not maps.empty():
        maps.get()
    start = time.time()
    proc = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    try:
        while True:
            at, window = maps.get(timeout=60)
            if window_pid(window) == proc.pid:
                return (at - start) * 1000
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        try:
            os.killpg(proc.pid, signal.SIGKILL)  # anything it started and left behind
        except ProcessLookupError:
            pass


xev = subprocess.Popen(["stdbuf", "-oL", "xev", "-root", "-event", "substructure"], stdout=subprocess.PIPE, text=True)
threading.Thread(target=watch_maps, args=(xev,), daemon=True).start()
time.sleep(0.5)  # xev has selected the events
launched, floor = [], []


def environment(home):
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/cfg", XDG_DATA_HOME=home + "/data",
               BL_REGISTRY_ROOT=home + "/reg", BL_DIALOGS="auto", QTWEBENGINE_DISABLE_SANDBOX="1",
               BL_DEMO_RECORD=home + "/record.txt")
    env.pop("QT_QPA_PLATFORM", None)
    return env


shared_home = tempfile.TemporaryDirectory() if same_home else None
try:
    if shared_home:
        first_window([launcher], environment(shared_home.name))
        first_window([bare_splash, picture], environment(shared_home.name))
    for run in range(runs):
        with tempfile.TemporaryDirectory() as tmp:
            env = environment(shared_home.name if shared_home else tmp)
            launched.append(first_window([launcher], env))
            floor.append(first_window([bare_splash, picture], env))
        print(f"run {run + 1}: launcher {launched[-1]:.0f} ms, floor {floor[-1]:.0f} ms", flush=True)
finally:
    xev.terminate()
    if shared_home:
        shared_home.cleanup()
print(f"first visible window: launcher {statistics.median(launched):.0f} ms, floor {statistics.median(floor):.0f} ms, "
      f"ratio {statistics.median(launched) / statistics.median(floor):.2f}")
