#!/usr/bin/env bash
# Sets up, builds and runs every test of kivo's shell: the unit tests under sanitizers, the
# fuzzers for a bounded time, then ctest over the unit and end-to-end tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

echo "== sanitizers"
scripts/sanitize.sh
echo "== fuzzers"
scripts/fuzz.sh

echo "== build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_BUILD_GUI=ON -DKIVO_BUILD_TESTS=ON > build-configure.log 2>&1 || { tail -50 build-configure.log; exit 1; }
cmake --build build -j "$jobs" > build.log 2>&1 || { tail -80 build.log; exit 1; }
echo "== ctest"
ctest --test-dir build --output-on-failure -j "$jobs"
