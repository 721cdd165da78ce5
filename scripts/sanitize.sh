#!/usr/bin/env bash
# Builds the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer (the "asan" preset,
# no GUI) and runs them. Prints ctest's summary; on a failure, the end of the log that explains it.
# Re-running rebuilds only what changed.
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

status=0
ctest --preset asan -j "$jobs" --timeout 300 > "$test_log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  echo "sanitize: unit tests failed under the sanitizers (log: $test_log)"
  # Each failing test's own output (with the sanitizer report), then the list of failures.
  grep -n -E "^(ERROR: AddressSanitizer|ERROR: LeakSanitizer|SUMMARY: |.*runtime error:)" "$test_log" | head -20 || true
  tail -60 "$test_log"
fi
grep -E "tests passed|tests failed out of|Total Test time" "$test_log" | sed 's/^/sanitize: /' || true
exit "$status"
