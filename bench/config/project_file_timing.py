#!/usr/bin/env python3
"""Reading a large project file through the configuration facade, as the launcher does: the time and
peak memory of `etkconfig --project FILE get KEY` on a generated project file of SIZE MB (default
50), medians over N runs; the peak also as a multiple of the file size.

Usage: bench/config/project_file_timing.py [build-dir] [runs] [size-mb] [cold]
With "cold" the project file and etkconfig leave the page cache before each run (only these files:
the machine's other work keeps its cache).
"""
import os, statistics, subprocess, sys, tempfile, time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
size_mb = sys.argv[3] if len(sys.argv) > 3 else "50"
cold = len(sys.argv) > 4 and sys.argv[4] == "cold"
etkconfig = os.path.join(build, "bin", "etkconfig")
here = os.path.dirname(os.path.abspath(__file__))


def evict(path):
    fd = os.open(path, os.O_RDONLY)
    try:
        os.fsync(fd)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    finally:
        os.close(fd)

with tempfile.TemporaryDirectory() as tmp:
    project = os.path.join(tmp, "Etk.blk")
    subprocess.run([sys.executable, os.path.join(here, "make_project_file.py"), project, size_mb], check=True)
    size = os.path.getsize(project)
    env = dict(os.environ, HOME=tmp, XDG_CONFIG_HOME=tmp + "/cfg", XDG_DATA_HOME=tmp + "/data",
               BL_REGISTRY_ROOT=tmp + "/reg")
    # A key of the variant section near the end of the file.
    command = [etkconfig, "--project", project, "get", "Section3\\Group4\\Key3100"]
    walls, cpus, peaks = [], [], []
    for run in range(runs):
        if cold:
            evict(project)
            evict(etkconfig)
        start = time.time()
        proc = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        walls.append((time.time() - start) * 1000)
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit(f"etkconfig failed: {os.waitstatus_to_exitcode(status)}")
        cpus.append((usage.ru_utime + usage.ru_stime) * 1000)
        peaks.append(usage.ru_maxrss * 1024)
        print(f"run {run + 1}: {walls[-1]:.0f} ms wall, {cpus[-1]:.0f} ms CPU, peak {peaks[-1] / 2**20:.0f} MiB", flush=True)

peak = statistics.median(peaks)
print(f"{'cold' if cold else 'warm'}: project file of {size / 2**20:.1f} MiB read through the facade: median {statistics.median(walls):.0f} ms wall "
      f"({statistics.median(cpus):.0f} ms CPU), peak {peak / 2**20:.0f} MiB = {peak / size:.1f}x the file "
      f"(targets: under 1000 ms, under 4x)")
