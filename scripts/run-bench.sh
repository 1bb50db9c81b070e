#!/usr/bin/env bash
# Runs every benchmark of the build tree, one after the other, with medians over repetitions, then
# the timed runs of the whole launcher against their floors (RUNS each, default 7).
set -euo pipefail
build_dir=${1:-build}
runs=${RUNS:-7}
shopt -s nullglob
for bench in "$build_dir"/bench/*_bench; do
  echo "== $(basename "$bench")"
  "$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
done
here=$(dirname "$0")/..
echo "== project file read through the facade"
python3 "$here/bench/config/project_file_timing.py" "$build_dir" 5
echo "== first visible window"
xvfb-run -a -s "-screen 0 1280x1024x24" python3 "$here/bench/host/first_window_timing.py" "$build_dir" "$runs"
echo "== first visible window, a user's later starts"
xvfb-run -a -s "-screen 0 1280x1024x24" python3 "$here/bench/host/first_window_timing.py" --same-home "$build_dir" "$runs"
echo "== start to start page loaded"
python3 "$here/bench/host/launch_timing.py" "$build_dir" "$runs"
echo "== second start handed over"
if [ "$(id -u)" = 0 ]; then
  python3 "$here/bench/app/handover_timing.py" "$build_dir" "$runs"
else
  echo "skipped: it creates a user of its own and so runs as root"
fi
