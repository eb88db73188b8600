#!/usr/bin/env bash
# Fails when qmllint finds anything in the client's QML (app/.qmllint.ini says
# which check is off, and why). Needs a configured build: scripts/build.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_BUILD_DIR:-$root/build}
out=$(cmake --build "$build" --target velmora_app_qmllint 2>&1) || true
# Left out: what qmllint says about Qt's own installed modules (Debian's
# QtWebChannel type description disagrees with itself on a revision), and the
# heading it puts above such findings. Anything about our files counts, also
# an informational one such as an unused import.
findings=$(grep -E '^(Warning|Info):' <<<"$out" \
  | grep -vE '^Warning: /usr/|Warnings occurred while importing' || true)
if [ -n "$findings" ] || ! grep -q 'qmllint' <<<"$out"; then
  echo "$out"
  exit 1
fi
echo "qmllint: nothing found in the client's QML"
