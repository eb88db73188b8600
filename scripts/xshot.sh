#!/usr/bin/env bash
# Saves a PNG of an X display (default $DISPLAY): scripts/xshot.sh out.png [display]
set -euo pipefail
out=${1:?usage: xshot.sh out.png [display]}
display=${2:-${DISPLAY:?no display}}
size=$(xdpyinfo -display "$display" 2>/dev/null | awk '/dimensions:/{print $2}')
ffmpeg -loglevel error -y -f x11grab -video_size "${size:-1280x800}" -i "$display" -frames:v 1 "$out"
