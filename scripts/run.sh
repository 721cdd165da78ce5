#!/usr/bin/env bash
# Sets up, builds and starts kivo's shell. Without a display (no DISPLAY or WAYLAND_DISPLAY), the
# window opens on a virtual X display through xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_BUILD_GUI=ON
cmake --build build -j "$(nproc)" --target kivo
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display; starting kivo under xvfb-run"
  exec xvfb-run -a build/src/kivo "$@"
fi
exec build/src/kivo "$@"
