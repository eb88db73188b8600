#!/usr/bin/env bash
# Installs the Debian 12 packages the client, the reference service and the
# tests need. Safe to run repeatedly: it only installs what is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git
  mold # links the ~70 test programs several times faster than ld
  clang-format # the layout check (scripts/check-format.sh)
  # Qt 6.4: core, Quick, Controls, WebEngine, WebChannel, SQLite, SVG
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-webengine-dev qt6-webengine-dev-tools qt6-webchannel-dev
  qt6-websockets-dev qt6-svg-dev qt6-image-formats-plugins
  libqt6sql6-sqlite libqt6svg6
  qml6-module-qtqml qml6-module-qtqml-workerscript qml6-module-qtqml-models
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-shapes
  qml6-module-qtquick-dialogs qml6-module-qt-labs-platform qml6-module-qtcore
  qml6-module-qtwebengine qml6-module-qtwebchannel qml6-module-qttest
  qml6-module-qt5compat-graphicaleffects
  qml6-module-qt-labs-folderlistmodel # Qt Quick's own file dialog, where the platform has none
  # libraries
  qcoro-qt6-dev qtkeychain-qt6-dev libsodium-dev
  libturbojpeg0-dev # the relay encodes the stream page's raw frames to JPEG
  # fonts shipped with the client
  fonts-inter fonts-jetbrains-mono fonts-material-design-icons-iconfont
  # colour emoji ("👋", "⚠️") for Qt Quick's font fallback and the stream page
  fonts-noto-color-emoji
  # test and run-time helpers: virtual display, real keychain, MJPEG reader
  curl xvfb xauth xdotool x11-utils dbus dbus-x11 gnome-keyring libsecret-tools ffmpeg
  # reading the accessibility tree as a screen reader does (AT-SPI)
  at-spi2-core python3-pyatspi
  # packaging checks: desktop entry, AppStream metainfo, property lists
  desktop-file-utils appstream python3
  # the realtime SDK bundle is built with npm
  nodejs npm
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# Node/npm may come from outside Debian (a newer toolchain): keep it if present.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
