#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer in a
# folder of its own (build-asan, or $VELMORA_ASAN_BUILD_DIR) and runs the unit,
# integration and ui tests there. Any sanitizer report fails the test that
# caused it. Tests that start the browser engine are left out (Chromium is not
# built with the sanitizers, and those tests need a display).
#
# Only what those tests need is built (no host program, benchmarks, fuzz
# targets or realtime SDK bundle), at -O1 with line tables only, which keeps
# the stack traces readable and the build short. Extra arguments go to ctest,
# e.g. scripts/run-sanitizers.sh -R router_test
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_ASAN_BUILD_DIR:-$root/build-asan}
jobs=${VELMORA_JOBS:-2}

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DVELMORA_SANITIZE=ON \
  -DVELMORA_BUILD_BENCH=OFF \
  -DVELMORA_BUILD_RT_SDK=OFF \
  ${VELMORA_CMAKE_ARGS:-} >/dev/null

# The tests to run: labels unit, integration and ui, without the browser-engine
# ones; the targets to build are their executables.
labels='^(unit|integration|ui)$'
read -r web_tests targets < <(ctest --test-dir "$build" -N -L "$labels" --show-only=json-v1 | python3 -c '
import json, os, sys
build = os.path.realpath(sys.argv[1])
web, targets = [], set()
for test in json.load(sys.stdin)["tests"]:
    env = next((p["value"] for p in test.get("properties", []) if p["name"] == "ENVIRONMENT"), [])
    if any(e.startswith("QTWEBENGINE_") for e in env):
        web.append(test["name"])
        continue
    for arg in test.get("command", []):
        if os.path.realpath(arg).startswith(build + os.sep):
            targets.add(os.path.basename(arg))
print("|".join(web) or "^$", " ".join(sorted(targets)))
' "$build")

# shellcheck disable=SC2086
cmake --build "$build" -j"$jobs" --target $targets

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:check_initialization_order=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/sanitizers/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

cd "$build"
exec ctest --output-on-failure -j"$jobs" -L "$labels" -E "$web_tests" "$@"
