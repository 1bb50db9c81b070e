#!/usr/bin/env bash
# Runs the GUI and end-to-end suites (browser, host, startup and package, single instance, splash,
# engine runtime, demo) RUNS times under load: two busy loops on the two cores beside ctest -j2,
# as on a shared CI machine. Prints one line per run and the failed tests; exits 1 if any failed.
# usage: scripts/gui-tests-under-load.sh [BUILD_DIR] [RUNS]
set -uo pipefail
build=${1:-build}
runs=${2:-10}
out=$(mktemp -d)
suites='browser_tests|host_tests|startup_tests|single_tests|splash_tests|browserrt_tests|smoke_tests'
regex=$(ctest --test-dir "$build" --show-only=json-v1 | python3 -c '
import json, re, sys
names = {t["name"].split(".")[0] for t in json.load(sys.stdin)["tests"]
         if re.search(r"/(" + sys.argv[1] + r")$", t["command"][0])}
print("^(" + "|".join(sorted(names)) + r")\.")' "$suites")

busy() { while :; do :; done; }
busy & first=$!
busy & second=$!
trap 'kill $first $second 2>/dev/null' EXIT

failed=0
for i in $(seq 1 "$runs"); do
  start=$(date +%s)
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    ctest --test-dir "$build" -j2 --timeout 600 -R "$regex" --output-on-failure > "$out/run$i.log" 2>&1
  echo "run $i: $(( $(date +%s) - start )) s, $(grep -E 'tests passed|tests failed' "$out/run$i.log")"
  if grep -E '^\s+[0-9]+ - .*\(' "$out/run$i.log"; then
    failed=1
  fi
done
echo "logs: $out"
exit $failed
