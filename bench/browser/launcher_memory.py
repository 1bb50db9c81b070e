#!/usr/bin/env python3
"""Memory of the launcher with the demo catalogue's start page shown (medians over N runs).

Each run starts the launcher on the demo catalogue, waits for its log line of the start page's
completed navigation, lets it settle for 3 s and reads /proc: the launcher's own resident set (with
its anonymous and file-backed parts) and proportional set size, and the PSS of the browser engine's
helper processes and of the Java process below it. RSS counts shared pages in every process that maps
them, so PSS is the fair sum for a tree.

Usage: bench/browser/launcher_memory.py [build-dir] [runs]
The display comes from the environment (run it under xvfb-run for an X server, or set
QT_QPA_PLATFORM=offscreen).
"""
import os, statistics, subprocess, sys, tempfile, time, urllib.request

build = sys.argv[1] if len(sys.argv) > 1 else "build"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
launcher = os.path.join(build, "demo", "catalog", "RQCatalog")


def status_kib(pid, key):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith(key + ":"):
            return int(line.split()[1])
    return 0


def pss_kib(pid):
    for line in open(f"/proc/{pid}/smaps_rollup"):
        if line.startswith("Pss:"):
            return int(line.split()[1])
    return 0


def descendants(pid):
    found = []
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            children = open(f"/proc/{pid}/task/{task}/children").read().split()
        except OSError:
            continue
        for child in map(int, children):
            found.append(child)
            found.extend(descendants(child))
    return found


def is_java(pid):
    return b"FrameworkMain" in open(f"/proc/{pid}/cmdline", "rb").read()


rows = []
for run in range(runs):
    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ, HOME=tmp, XDG_CONFIG_HOME=tmp + "/cfg", XDG_DATA_HOME=tmp + "/data",
                   BL_REGISTRY_ROOT=tmp + "/reg", BL_DIALOGS="auto", QTWEBENGINE_DISABLE_SANDBOX="1",
                   BL_DEMO_RECORD=tmp + "/record.txt")
        proc = subprocess.Popen([launcher], env=env, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True)
        for line in proc.stderr:
            if "NavigationCompleted:" in line and "IsSuccess = -1" in line:
                break
        time.sleep(3)
        pid = proc.pid
        tree = descendants(pid)
        java = [p for p in tree if is_java(p)]
        engine = [p for p in tree if p not in java and not any(p in descendants(j) for j in java)]
        row = {
            "own RSS": status_kib(pid, "VmRSS"), "own anon": status_kib(pid, "RssAnon"),
            "own file": status_kib(pid, "RssFile"), "own PSS": pss_kib(pid),
            "engine PSS": sum(pss_kib(p) for p in engine), "Java PSS": sum(pss_kib(p) for p in java),
        }
        row["tree PSS"] = row["own PSS"] + row["engine PSS"] + row["Java PSS"]
        rows.append(row)
        record = open(tmp + "/record.txt").read().splitlines()
        port = next(l.split("=")[1] for l in record if l.startswith("arg\tembeddedWebAppPort="))
        urllib.request.urlopen(f"http://127.0.0.1:{port}/catalogOffline{port}/exit?code=0").read()
        proc.stderr.read()
        proc.wait(timeout=30)
        print(f"run {run + 1}: " + ", ".join(f"{k} {v / 1024:.0f} MiB" for k, v in row.items())
              + f" ({len(engine)} engine processes)", flush=True)

print("median: " + ", ".join(f"{k} {statistics.median(r[k] for r in rows) / 1024:.0f} MiB" for k in rows[0]))
