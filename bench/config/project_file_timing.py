#!/usr/bin/env python3
"""Reading a large project file through the configuration facade, as the launcher does: the time and
peak memory of `etkconfig --project FILE get KEY` on a generated project file of SIZE MB (default
50), medians over N runs; the peak also as a multiple of the file size.

Usage: bench/config/project_file_timing.py [--against ETKCONFIG] [build-dir] [runs] [size-mb] [cold]
With "cold" the project file and etkconfig leave the page cache before each run (only these files:
the machine's other work keeps its cache). With --against, a second etkconfig (say one built from an
older commit) reads the same file in turns with the build's, and the medians are compared.
"""
import os, statistics, subprocess, sys, tempfile, time

args = sys.argv[1:]
against = None
if "--against" in args:
    at = args.index("--against")
    against = args[at + 1]
    del args[at:at + 2]
build = args[0] if len(args) > 0 else "build"
runs = int(args[1]) if len(args) > 1 else 5
size_mb = args[2] if len(args) > 2 else "50"
cold = len(args) > 3 and args[3] == "cold"
here = os.path.dirname(os.path.abspath(__file__))
binaries = [("build", os.path.join(build, "bin", "etkconfig"))]
if against:
    binaries.append(("against", against))


def evict(path):
    fd = os.open(path, os.O_RDONLY)
    try:
        os.fsync(fd)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    finally:
        os.close(fd)


def run_once(etkconfig, project, env):
    """Wall ms, CPU ms and peak bytes of one read."""
    if cold:
        evict(project)
        evict(etkconfig)
    # A key of the variant section near the end of the file.
    command = [etkconfig, "--project", project, "get", "Section3\\Group4\\Key3100"]
    start = time.time()
    proc = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = (time.time() - start) * 1000
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{etkconfig} failed: {os.waitstatus_to_exitcode(status)}")
    return wall, (usage.ru_utime + usage.ru_stime) * 1000, usage.ru_maxrss * 1024


with tempfile.TemporaryDirectory() as tmp:
    project = os.path.join(tmp, "Etk.blk")
    subprocess.run([sys.executable, os.path.join(here, "make_project_file.py"), project, size_mb], check=True)
    size = os.path.getsize(project)
    env = dict(os.environ, HOME=tmp, XDG_CONFIG_HOME=tmp + "/cfg", XDG_DATA_HOME=tmp + "/data",
               BL_REGISTRY_ROOT=tmp + "/reg")
    results = {name: ([], [], []) for name, _ in binaries}
    for run in range(runs):
        # In turns, each one first every other run, so that neither always finds the other's cache.
        order = binaries if run % 2 == 0 else binaries[::-1]
        for name, etkconfig in order:
            wall, cpu, peak = run_once(etkconfig, project, env)
            for values, value in zip(results[name], (wall, cpu, peak)):
                values.append(value)
            label = f" {name}" if against else ""
            print(f"run {run + 1}{label}: {wall:.0f} ms wall, {cpu:.0f} ms CPU, peak {peak / 2**20:.0f} MiB", flush=True)

medians = {name: [statistics.median(values) for values in results[name]] for name, _ in binaries}
for name, etkconfig in binaries:
    wall, cpu, peak = medians[name]
    label = f" ({etkconfig})" if against else ""
    print(f"{'cold' if cold else 'warm'}{label}: project file of {size / 2**20:.1f} MiB read through the facade: median {wall:.0f} ms wall "
          f"({cpu:.0f} ms CPU), peak {peak / 2**20:.0f} MiB = {peak / size:.1f}x the file "
          f"(targets: under 1000 ms, under 4x)")
if against:
    (wall, cpu, peak), (old_wall, old_cpu, old_peak) = medians["build"], medians["against"]
    print(f"build / against: wall {wall / old_wall:.2f}, CPU {cpu / old_cpu:.2f}, peak {peak / old_peak:.2f}")
