#!/usr/bin/env python3
"""Timed second starts of the launcher on the demo catalogue against a bare Qt program's start,
alternating in one run, medians over N runs each and their ratio.

A first launcher runs the catalogue with -AppName:Bench; each second start with the same name and a
navigation argument k_vari=<n> hands over and ends.

exit:     second start -> its process has ended (exit code 0)
navigate: second start -> the running catalogue's Java server received the start URL with k_vari=<n>
floor:    build/bench/floor/bare_splash --quit (a QApplication made, then ended) -> its process has ended

Single-instance handling is off for root, so everything runs as a user created here (run as root).
Usage: bench/app/handover_timing.py [build-dir] [runs]
"""
import os, pwd, shutil, statistics, subprocess, sys, tempfile, time, urllib.request

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
user = f"blbench{os.getpid()}"


def app_requests(record):
    try:
        return [l for l in open(record).read().splitlines() if l.startswith("request\t") and "/app?" in l]
    except OSError:
        return []


def wait_for(predicate, timeout):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if predicate():
            return True
        time.sleep(0.001)
    return False


subprocess.run(["useradd", "-M", "-N", "-s", "/usr/sbin/nologin", user], check=True)
try:
    uid = pwd.getpwnam(user).pw_uid
    with tempfile.TemporaryDirectory() as tmp:
        os.chmod(tmp, 0o711)
        catalog = os.path.join(tmp, "catalog")
        shutil.copytree(os.path.join(build, "demo", "catalog"), catalog, symlinks=True)
        for folder in ("home", "cfg", "data", "reg", "runtime", "programdata"):
            os.makedirs(os.path.join(tmp, folder), mode=0o700)
        subprocess.run(["chown", "-R", f"{uid}:65534", catalog] +
                       [os.path.join(tmp, f) for f in ("home", "cfg", "data", "reg", "runtime", "programdata")],
                       check=True)
        record = os.path.join(tmp, "home", "record.txt")
        env = dict(os.environ, HOME=tmp + "/home", XDG_CONFIG_HOME=tmp + "/cfg", XDG_DATA_HOME=tmp + "/data",
                   XDG_RUNTIME_DIR=tmp + "/runtime", BL_PROGRAMDATA=tmp + "/programdata",
                   BL_REGISTRY_ROOT=tmp + "/reg", QT_QPA_PLATFORM="offscreen", BL_DIALOGS="auto",
                   QTWEBENGINE_DISABLE_SANDBOX="1", BL_DEMO_RECORD=record)
        as_user = ["setpriv", f"--reuid={uid}", "--regid=65534", "--clear-groups", os.path.join(catalog, "RQCatalog")]
        first = subprocess.Popen(as_user + ["-AppName:Bench"], env=env, stderr=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL)
        if not wait_for(lambda: len(app_requests(record)) >= 2, 60):
            sys.exit("the first launcher did not show the catalogue")
        bare = [os.path.join(build, "bench", "floor", "bare_splash"), "--quit"]
        exits, navigations, floor = [], [], []
        for run in range(runs):
            marker = f"k_vari={4711 + run}"
            start = time.time()
            second = subprocess.Popen(as_user + ["-AppName:Bench", f"k_vari={4711 + run}"], env=env,
                                      stderr=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
            code = second.wait(timeout=30)
            exits.append((time.time() - start) * 1000)
            if code != 0 or not wait_for(lambda: any(marker in r for r in app_requests(record)), 30):
                sys.exit(f"run {run + 1}: no hand-over (exit code {code})")
            navigations.append((time.time() - start) * 1000)
            start = time.time()
            subprocess.run(as_user[:-1] + bare, env=env, check=True, stderr=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
            floor.append((time.time() - start) * 1000)
            print(f"run {run + 1}: exit {exits[-1]:.0f} ms, navigate {navigations[-1]:.0f} ms, floor {floor[-1]:.0f} ms",
                  flush=True)
        port = next(l.split("=")[1] for l in open(record).read().splitlines()
                    if l.startswith("arg\tembeddedWebAppPort="))
        urllib.request.urlopen(f"http://127.0.0.1:{port}/catalogOffline{port}/exit?code=0").read()
        first.wait(timeout=30)
        print(f"median navigate {statistics.median(navigations):.0f} ms")
        print(f"second start handed over: launcher {statistics.median(exits):.0f} ms, floor {statistics.median(floor):.0f} ms, "
              f"ratio {statistics.median(exits) / statistics.median(floor):.2f}")
finally:
    subprocess.run(["userdel", user])
