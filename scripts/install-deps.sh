#!/usr/bin/env bash
# Installs every Debian package that building, running and testing kivo's shell needs.
# Idempotent: packages already present are left as they are. Needs root (or sudo).
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build pkg-config
  libwebkit2gtk-4.1-dev libgtk-3-dev libglib2.0-dev
  nlohmann-json3-dev libbrotli-dev libssl-dev libpng-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-16 libclang-rt-16-dev llvm-16
  xvfb xauth openbox xdotool x11-utils
  webkit2gtk-driver python3-selenium
  gstreamer1.0-tools
  nodejs
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "install-deps: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
