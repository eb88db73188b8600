#!/usr/bin/env bash
# Fails when a C++ file of ours is not laid out as .clang-format says.
# scripts/check-format.sh --fix rewrites them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=(--dry-run --Werror)
[ "${1:-}" = "--fix" ] && mode=(-i)
git ls-files -z -- 'app/*.cpp' 'app/*.h' 'app/*.mm' 'devservice/*.cpp' 'devservice/*.h' \
  'host/*.cpp' 'bench/*.cpp' 'bench/*.h' 'tests/*.cpp' 'tests/*.h' \
  | xargs -0 clang-format "${mode[@]}"
