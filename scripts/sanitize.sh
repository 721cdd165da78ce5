#!/usr/bin/env bash
# Builds kivo, its page bridge and the tests under AddressSanitizer and UndefinedBehaviorSanitizer
# (the "asan" preset) and runs the unit tests, then the end-to-end tests of the page bridge, the
# schemes and the window against that build (the "asan-e2e" preset). Prints ctest's summaries; on
# a failure, the end of the log that explains it. Re-running rebuilds only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-asan
mkdir -p "$build"
log="$build/sanitize-build.log"
test_log="$build/sanitize-test.log"
jobs=$(nproc)

if ! cmake --preset asan > "$log" 2>&1; then
  echo "sanitize: configure failed (log: $log)"
  tail -40 "$log"
  exit 1
fi
if ! cmake --build --preset asan -j "$jobs" >> "$log" 2>&1; then
  echo "sanitize: build failed (log: $log)"
  tail -80 "$log"
  exit 1
fi

# run <preset> <what> <log> [ctest options]: one test preset, its summary, and on a failure the
# sanitizer reports and the end of its log.
run() {
  local preset=$1 what=$2 log=$3
  shift 3
  local status=0
  ctest --preset "$preset" "$@" > "$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "sanitize: $what failed under the sanitizers (log: $log)"
    # Each failing test's own output (with the sanitizer report), then the list of failures.
    grep -n -E "(ERROR: AddressSanitizer|ERROR: LeakSanitizer|SUMMARY: |runtime error:)" "$log" | head -20 || true
    tail -60 "$log"
  fi
  grep -E "tests passed|tests failed out of|Total Test time" "$log" | sed "s/^/sanitize: $what: /" || true
  return "$status"
}

status=0
run asan "unit tests" "$test_log" -j "$jobs" --timeout 300 || status=$?
# The windows are slower under the sanitizers: half the cores, so none waits on a starved one.
# The streaming reads' test is left to the plain build: it measures the web process's memory,
# which the sanitizer's allocator holds on to after it is freed.
run asan-e2e "end-to-end tests" "$build/sanitize-e2e.log" -j "$(( (jobs + 1) / 2 ))" || status=$?
exit "$status"
