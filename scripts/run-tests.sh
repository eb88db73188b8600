#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the tests.
# Extra arguments go to ctest, e.g. scripts/run-tests.sh -L unit   or   -R router_test
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_BUILD_DIR:-$root/build}
# Four tests at a time on two cores: most of them wait on a server, a
# browser engine or a display, so the others fill the pauses (the suite took
# 314 s at two, 163 s at three and 150 s at four).
jobs=${VELMORA_TEST_JOBS:-4}

"$root/scripts/install-deps.sh"
# Only what the tests run (no benchmarks, no fuzz targets).
"$root/scripts/build.sh" --target velmora_tests

cd "$build"
# The stream page tests run a real browser engine: they need a display.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" ctest -j"$jobs" --output-on-failure "$@"
fi
exec ctest -j"$jobs" --output-on-failure "$@"
