#!/usr/bin/env python3
"""Start to start page loaded: the launcher on the demo catalogue against the floor of its stack,
alternating in one run, medians over N runs each and their ratio.

launcher: launcher start -> its log line of the start page's completed navigation (wall clock).
          Also: spawn (launcher start -> Java process executing, polled every 0.5 ms in /proc) and
          navigate (first 200 answer of the readiness probe -> the navigation call, from the
          launcher's own log lines, same clock).
floor:    the same Java command (as the launcher ran it, on another free port) started directly,
          together with build/bench/floor/bare_webview, a bare QWebEngineView that probes the start
          URL every 20 ms and loads it at the first 200 -> that page loaded.

Usage: bench/host/launch_timing.py [build-dir] [runs]
Runs offscreen with BL_DIALOGS=auto in a temporary home; each run ends Java through /exit?code=0.
"""
import os, re, signal, socket, statistics, subprocess, sys, tempfile, threading, time, urllib.request

build = sys.argv[1] if len(sys.argv) > 1 else "build"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
launcher = os.path.join(build, "demo", "catalog", "RQCatalog")
bare_webview = os.path.join(build, "bench", "floor", "bare_webview")
stamp = re.compile(r"\((\d+),(\d{3})\)")


def ms(line):
    m = stamp.search(line)
    return int(m.group(1)) * 1000 + int(m.group(2))


def java_child(pid):
    """The pid of pid's child that runs the catalogue's Java main class, or None."""
    try:
        children = open(f"/proc/{pid}/task/{pid}/children").read().split()
    except OSError:
        return None
    for child in children:
        try:
            if b"FrameworkMain" in open(f"/proc/{child}/cmdline", "rb").read():
                return child
        except OSError:
            pass
    return None


def watch_spawn(pid, start, result):
    deadline = start + 30
    while time.time() < deadline:
        child = java_child(pid)
        if child:
            result.append((time.time() - start) * 1000)
            try:
                result.append(open(f"/proc/{child}/cmdline", "rb").read().split(b"\0")[:-1])
                result.append(os.readlink(f"/proc/{child}/cwd"))
            except OSError:
                pass
            return
        time.sleep(0.0005)


def environment(tmp):
    return dict(os.environ, HOME=tmp, XDG_CONFIG_HOME=tmp + "/cfg", XDG_DATA_HOME=tmp + "/data",
                BL_REGISTRY_ROOT=tmp + "/reg", QT_QPA_PLATFORM="offscreen", BL_DIALOGS="auto",
                QTWEBENGINE_DISABLE_SANDBOX="1", BL_DEMO_RECORD=tmp + "/record.txt")


def end_java(port):
    urllib.request.urlopen(f"http://127.0.0.1:{port}/catalogOffline{port}/exit?code=0").read()


def run_launcher():
    """(spawn ms, 200 -> navigate ms, shown ms, Java command, its folder, start URL, port)"""
    with tempfile.TemporaryDirectory() as tmp:
        start = time.time()
        proc = subprocess.Popen([launcher], env=environment(tmp), stderr=subprocess.PIPE,
                                stdout=subprocess.DEVNULL, text=True)
        seen = []
        watcher = threading.Thread(target=watch_spawn, args=(proc.pid, start, seen))
        watcher.start()
        probe_ok, nav, done, url = None, None, None, None
        for line in proc.stderr:
            if probe_ok is None and 'status = "200"' in line:
                probe_ok = ms(line)
            if nav is None and "NavigateBrowser:" in line:
                nav = ms(line)
                url = line.split("URL = ", 1)[1].strip()
            if "NavigationCompleted:" in line and "IsSuccess = -1" in line:
                done = round((time.time() - start) * 1000)
                break
        watcher.join()
        record = open(tmp + "/record.txt").read().splitlines()
        port = next(l.split("=")[1] for l in record if l.startswith("arg\tembeddedWebAppPort="))
        end_java(port)
        proc.communicate(timeout=30)
        return seen[0], (nav - probe_ok) % 60000, done, seen[1], seen[2], url, port


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return str(s.getsockname()[1])


def run_floor(command, folder, url, old_port):
    """Java started directly plus the bare view: start -> page loaded (ms)."""
    port = free_port()
    swap = lambda text: text.replace(f"catalogOffline{old_port}", f"catalogOffline{port}").replace(
        f"embeddedWebAppPort={old_port}", f"embeddedWebAppPort={port}").replace(f":{old_port}/", f":{port}/")
    with tempfile.TemporaryDirectory() as tmp:
        env = environment(tmp)
        start = time.time()
        java = subprocess.Popen([swap(a.decode()) for a in command], cwd=folder, env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        view = subprocess.Popen([bare_webview, swap(url)], env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True, start_new_session=True)
        line = view.stdout.readline()
        loaded = round((time.time() - start) * 1000)
        os.killpg(view.pid, signal.SIGTERM)
        view.wait(timeout=30)
        end_java(port)
        java.wait(timeout=30)
        if not line.startswith("loaded"):
            sys.exit(f"the bare view did not load {swap(url)}: {line!r}")
        return loaded


spawn, navigate, shown, floor = [], [], [], []
for run in range(runs):
    s, n, d, command, folder, url, port = run_launcher()
    spawn.append(s)
    navigate.append(n)
    shown.append(d)
    floor.append(run_floor(command, folder, url, port))
    print(f"run {run + 1}: launcher spawn {s:.0f} ms, 200 -> navigate {n} ms, shown {d} ms; floor shown {floor[-1]} ms",
          flush=True)

print(f"median spawn {statistics.median(spawn):.0f} ms, median 200 -> navigate {statistics.median(navigate):.0f} ms")
print(f"start to start page loaded: launcher {statistics.median(shown):.0f} ms, floor {statistics.median(floor):.0f} ms, "
      f"ratio {statistics.median(shown) / statistics.median(floor):.2f}")
