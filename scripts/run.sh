#!/usr/bin/env bash
# Sets up, builds and starts kivo's shell.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target kivo
exec build/src/kivo "$@"
