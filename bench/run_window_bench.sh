#!/bin/sh
# Builds the window benchmarks and prints their table:
#   bench/run_window_bench.sh [build folder] [--runs N]
# The build folder (default build-window-bench beside the sources) is configured with the GUI on.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build="$src/build-window-bench"
case "${1:-}" in
  --*|"") ;;
  *) build=$1; shift ;;
esac
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$src" -B "$build" -G Ninja -DKIVO_BUILD_GUI=ON -DKIVO_BUILD_BENCH=ON -DKIVO_BROTLI_QUALITY=5 \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target kivo_bench_app bench_bare_webview bench_reads_reference
# Debian's own interpreter: the benchmark needs nothing beyond its standard library.
exec /usr/bin/python3 "$src/bench/window_bench.py" "$build/bench/kivo_bench_app" \
     "$build/bench/bench_bare_webview" "$src/bench/frontend_bench" --reads-reference "$build/bench/bench_reads_reference" "$@"
