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

# What those tests need; a test program's path is known to ctest only once
# it is built.
cmake --build "$build" -j"$jobs" --target velmora_tests_without_web

# The tests to run: labels unit, integration and ui, without the browser-engine
# ones (those whose environment sets up Qt WebEngine).
labels='^(unit|integration|ui)$'
web_tests=$(ctest --test-dir "$build" -N -L "$labels" --show-only=json-v1 | python3 -c '
import json, sys
web = []
for test in json.load(sys.stdin)["tests"]:
    env = next((p["value"] for p in test.get("properties", []) if p["name"] == "ENVIRONMENT"), [])
    if any(e.startswith("QTWEBENGINE_") for e in env):
        web.append(test["name"])
print("|".join(web) or "^$")
')

# Qt's libraries have no frame pointers: the fast unwinder stops after two
# frames, too few for the leak suppressions to recognise Qt's own caches.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:check_initialization_order=1:fast_unwind_on_malloc=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/sanitizers/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

cd "$build"
exec ctest --output-on-failure -j"$jobs" -L "$labels" -E "$web_tests" "$@"
