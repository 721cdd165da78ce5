#!/bin/sh
# Builds the window benchmarks and prints their table:
#   bench/run_window_bench.sh [build folder] [--runs N] [--before REV]
# The build folder (default build-window-bench beside the sources) is configured with the GUI on.
# --before REV also builds the benchmark program from revision REV of this repository (with this
# tree's benchmark page) and measures its command channel in the same rounds.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build="$src/build-window-bench"
case "${1:-}" in
  --*|"") ;;
  *) build=$1; shift ;;
esac
before_rev=""
pass=""
while [ $# -gt 0 ]; do
  case "$1" in
    --before) before_rev=$2; shift 2 ;;
    *) pass="$pass $1"; shift ;;
  esac
done
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$src" -B "$build" -G Ninja -DKIVO_BUILD_GUI=ON -DKIVO_BUILD_BENCH=ON -DKIVO_BROTLI_QUALITY=5 \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target kivo_bench_app bench_bare_webview bench_reads_reference

before_args=""
if [ -n "$before_rev" ]; then
  commit=$(git -C "$src" rev-parse --verify "$before_rev^{commit}")
  before_src="$build/before-src"
  before_build="$build/before-build"
  # Extracted again only for another revision, so an unchanged one is not rebuilt.
  if [ "$(cat "$before_src/.revision" 2>/dev/null || true)" != "$commit" ]; then
    rm -rf "$before_src"
    mkdir -p "$before_src"
    git -C "$src" archive "$commit" | tar -x -C "$before_src"
    echo "$commit" > "$before_src/.revision"
  fi
  # Both programs run the same benchmark page.
  cp "$src/bench/frontend_bench/hub/index.html" "$before_src/bench/frontend_bench/hub/index.html"
  if [ ! -f "$before_build/CMakeCache.txt" ]; then
    cmake -S "$before_src" -B "$before_build" -G Ninja -DKIVO_BUILD_GUI=ON -DKIVO_BUILD_BENCH=ON \
          -DKIVO_BUILD_TESTS=OFF -DKIVO_BROTLI_QUALITY=5 -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$before_build" --target kivo_bench_app
  before_args="--before $before_build/bench/kivo_bench_app"
fi
# Debian's own interpreter: the benchmark needs nothing beyond its standard library.
# shellcheck disable=SC2086
exec /usr/bin/python3 "$src/bench/window_bench.py" "$build/bench/kivo_bench_app" \
     "$build/bench/bench_bare_webview" "$src/bench/frontend_bench" \
     --reads-reference "$build/bench/bench_reads_reference" $before_args $pass
