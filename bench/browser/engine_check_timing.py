#!/usr/bin/env python3
"""Timed runs of the browser engine check program that CanUseEdge starts (median over N runs).

Each run starts RQCatalogEngineCheck from the demo catalogue folder and measures from the start of the
process to its end, with the verdict it wrote. As root the page cache is dropped before each run
(a cold start); elsewhere the runs are warm, and the script says so.

Usage: bench/browser/engine_check_timing.py [build-dir] [runs]
The display comes from the environment (run it under xvfb-run for an X server, or set
QT_QPA_PLATFORM=offscreen).
"""
import os, statistics, subprocess, sys, tempfile, time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
program = os.path.join(build, "demo", "catalog", "RQCatalogEngineCheck")


def drop_page_cache():
    try:
        os.sync()
        with open("/proc/sys/vm/drop_caches", "w") as caches:
            caches.write("3\n")
        return True
    except OSError:
        return False


times, cold = [], True
for run in range(runs):
    cold = drop_page_cache() and cold
    with tempfile.TemporaryDirectory() as tmp:
        result = os.path.join(tmp, "result.txt")
        start = time.monotonic()
        code = subprocess.run([program, "--result", result], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode
        elapsed = (time.monotonic() - start) * 1000
        verdict = open(result).read().split() if os.path.exists(result) else ["no verdict"]
    times.append(elapsed)
    print(f"run {run + 1}: {elapsed:.0f} ms, exit code {code}, {' '.join(verdict)}", flush=True)

print(f"median {statistics.median(times):.0f} ms over {runs} {'cold' if cold else 'warm'} runs")
