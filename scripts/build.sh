#!/usr/bin/env bash
# Configures and builds the project into ./build (or $VELMORA_BUILD_DIR).
# Extra arguments go to the build step, e.g. scripts/build.sh --target velmora
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_BUILD_DIR:-$root/build}
jobs=${VELMORA_JOBS:-2}

# (CMake also installs the realtime SDK's npm packages in the build folder and
# bundles them into assets/js/rt.js.)
cmake -S "$root" -B "$build" -G Ninja ${VELMORA_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$jobs" "$@"
