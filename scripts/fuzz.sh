#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time with a fixed seed, on
# a copy of its committed corpus, as many at once as there are cores. Prints one line per target:
#   fuzz <target>: <executions> executions, <N> findings
# and exits non-zero when any target found something (the inputs are kept in the build folder).
# FUZZ_SECONDS sets the time per target (default 60); FUZZ_TARGETS limits the run to some.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${FUZZ_SECONDS:-60}
build=build-fuzz
jobs=$(nproc)
cxx=${FUZZ_CXX:-clang++-16}
cc=${FUZZ_CC:-clang-16}
mkdir -p "$build"
log="$build/fuzz-build.log"

# -O1 and line tables only: reports still name files and lines, and the build takes far less time.
if ! cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
      -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" \
      -DKIVO_BUILD_FUZZ=ON -DKIVO_BUILD_GUI=OFF -DKIVO_BUILD_TESTS=OFF -DKIVO_BUILD_BENCH=OFF \
      -DKIVO_BROTLI_QUALITY=5 > "$log" 2>&1; then
  echo "fuzz: configure failed (log: $log)"
  tail -40 "$log"
  exit 1
fi
if ! cmake --build "$build" --target fuzz_targets -j "$jobs" >> "$log" 2>&1; then
  echo "fuzz: build failed (log: $log)"
  tail -80 "$log"
  exit 1
fi

targets=${FUZZ_TARGETS:-$(cd tests/fuzz/corpus && ls)}
# The stores flush every save to disk; on a memory file system that costs nothing, so the
# fuzzers spend their time on the code and not in fsync.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
symbolizer=$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer || true)
if [ -n "$symbolizer" ]; then export ASAN_SYMBOLIZER_PATH="$symbolizer"; fi
run_dir="$root/$build/fuzz-run"

run_one() {
  local target=$1 dir="$run_dir/$1"
  rm -rf "$dir"
  mkdir -p "$dir/artifacts"
  cp -r "tests/fuzz/corpus/$target" "$dir/corpus"
  local status=0
  # -close_fd_mask=1: what the code under test prints is no finding and only noise here.
  "$root/$build/tests/fuzz/fuzz_$target" -seed=1 -max_total_time="$seconds" -print_final_stats=1 \
      -timeout=10 -rss_limit_mb=2048 -max_len=8192 -close_fd_mask=1 \
      -artifact_prefix="$dir/artifacts/" "$dir/corpus" > "$dir/log" 2>&1 || status=$?
  echo "$status" > "$dir/status"
}

running=0
for target in $targets; do
  run_one "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

# One line per target first, then what each finding was.
failed=""
for target in $targets; do
  dir="$run_dir/$target"
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" 2>/dev/null | tail -1 || true)
  findings=$(find "$dir/artifacts" -type f 2>/dev/null | wc -l || true)
  status=$(cat "$dir/status" 2>/dev/null || echo 1)
  # A target that ended badly without leaving an input behind still found something.
  if [ "$status" -ne 0 ] && [ "$findings" -eq 0 ]; then findings=1; fi
  echo "fuzz $target: ${executions:-0} executions, $findings findings"
  if [ "$findings" -ne 0 ]; then failed="$failed $target"; fi
done
for target in $failed; do
  dir="$run_dir/$target"
  [ -f "$dir/log" ] || { echo "  $target: did not run (no corpus at tests/fuzz/corpus/$target?)"; continue; }
  { grep -A1 '^property broken' "$dir/log" || true
    grep -E 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|^SUMMARY' "$dir/log" || true
    grep -A12 -E 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$dir/log" | grep -E '^ +#[0-9]+ ' || true
  } | head -30 | sed "s/^/  $target: /"
  echo "  $target: inputs in $dir/artifacts, log in $dir/log"
done
[ -z "$failed" ]
