#!/usr/bin/env bash
# Checks the desktop packaging of a built tree (build/, or $VELMORA_BUILD_DIR):
#  - `cmake --install` into a temporary prefix gives bin/velmora, the desktop
#    entry, the AppStream metainfo and the icons;
#  - desktop-file-validate and `appstreamcli validate --no-net` accept them;
#  - the installed velmora needs no Qt WebEngine library at start-up, starts
#    under Xvfb from another folder, shows its first frame and finds its
#    resources;
#  - the macOS bundle set-up configures (simulated here: host/macos/check), its
#    Info.plist and the entitlements parse as property lists and hold their
#    keys, and the generated .icns is well formed.
# Xvfb picks a free display; set VELMORA_XVFB_DISPLAY to use a given number.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_BUILD_DIR:-$root/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-packaging: $*" >&2; exit 1; }

cmake --build "$build" --target velmora >/dev/null
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/velmora share/applications/velmora.desktop share/metainfo/app.velmora.client.metainfo.xml \
  share/icons/hicolor/scalable/apps/velmora.svg; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
for size in 16 24 32 48 64 128 256 512; do
  [ -s "$prefix/share/icons/hicolor/${size}x${size}/apps/velmora.png" ] || fail "no ${size}x${size} icon"
done

# desktop-file-validate exits 0 even when it reports errors.
report=$(desktop-file-validate "$prefix/share/applications/velmora.desktop" 2>&1 || true)
[ -n "$report" ] && echo "$report"
if grep -q 'error:' <<<"$report"; then fail "desktop entry has errors"; fi
appstreamcli validate --no-net "$prefix/share/metainfo/app.velmora.client.metainfo.xml" \
  || fail "metainfo does not validate"

# The browser engine loads with the first web view, never at start-up.
for binary in "$prefix/bin/velmora" $(find "$prefix/lib" -name 'libvelmora_app*.so*' 2>/dev/null); do
  if readelf -d "$binary" | grep -q 'NEEDED.*libQt6WebEngine'; then
    fail "$(basename "$binary") links Qt WebEngine: it must load only with the first web view (app/platform/README.md)"
  fi
done

# The installed client starts (from another folder, with no service and no
# keychain) and draws its first frame without missing files or QML errors.
xvfb=(-a)
[ -n "${VELMORA_XVFB_DISPLAY:-}" ] && xvfb=(-n "$VELMORA_XVFB_DISPLAY")
(
  cd "$work"
  VELMORA_STARTUP_PROBE=1 VELMORA_API_ORIGIN=http://127.0.0.1:9 QTWEBENGINE_DISABLE_SANDBOX=1 \
    DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/velmora-check-bus \
    timeout 120 xvfb-run "${xvfb[@]}" -s "-screen 0 1280x800x24" bash -c '
      "$0" >out.txt 2>err.txt & app=$!
      for _ in $(seq 1000); do
        grep -q velmora-first-frame out.txt && break
        kill -0 $app 2>/dev/null || break
        sleep 0.1
      done
      kill $app 2>/dev/null; wait $app 2>/dev/null; true' "$prefix/bin/velmora"
) || true
grep -q velmora-first-frame "$work/out.txt" || { cat "$work/err.txt"; fail "the installed velmora showed no frame"; }
if grep -E 'Cannot open|failed to load|is not installed|module .* not found|qrc:.*(Error|error)' "$work/err.txt"; then
  fail "the installed velmora misses resources"
fi

# macOS: the bundle set-up, the property lists and the icon.
cmake -S "$root/host/macos/check" -B "$work/macos" >/dev/null || fail "the macOS bundle set-up does not configure"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
python3 - "$work/macos/Info.plist" "$root/host/macos/Velmora.entitlements" "$build/host/icons/Velmora.icns" "$version" <<'EOF'
import plistlib, struct, sys

info_path, entitlements_path, icns_path, version = sys.argv[1:5]
errors = []

info = plistlib.load(open(info_path, "rb"))
expected = {
    "CFBundleExecutable": "Velmora",
    "CFBundleIconFile": "Velmora.icns",
    "CFBundlePackageType": "APPL",
    "CFBundleShortVersionString": version,
    "CFBundleVersion": version,
    "LSMinimumSystemVersion": "10.15",
    "NSHighResolutionCapable": True,
}
for key, value in expected.items():
    if info.get(key) != value:
        errors.append(f"Info.plist {key} is {info.get(key)!r}, expected {value!r}")
if "." not in str(info.get("CFBundleIdentifier", "")):
    errors.append("Info.plist has no reverse-DNS CFBundleIdentifier")
for key in ("NSCameraUsageDescription", "NSMicrophoneUsageDescription"):
    if len(str(info.get(key, "")).strip()) < 20:
        errors.append(f"Info.plist {key} is missing or too short to tell the user why")

entitlements = plistlib.load(open(entitlements_path, "rb"))
for key in ("com.apple.security.device.camera", "com.apple.security.device.audio-input",
            "com.apple.security.network.client", "com.apple.security.network.server",
            "com.apple.security.files.user-selected.read-only"):
    if entitlements.get(key) is not True:
        errors.append(f"entitlement {key} is not true")

# icns: "icns", total length, then (type, length with its head, PNG image).
sizes = {b"icp4": 16, b"icp5": 32, b"icp6": 64, b"ic07": 128, b"ic08": 256, b"ic09": 512,
         b"ic10": 1024, b"ic11": 32, b"ic12": 64, b"ic13": 256, b"ic14": 512}
data = open(icns_path, "rb").read()
if data[:4] != b"icns" or struct.unpack(">I", data[4:8])[0] != len(data):
    errors.append("Velmora.icns has a bad header")
else:
    at, seen = 8, set()
    while at < len(data):
        kind, length = data[at:at + 4], struct.unpack(">I", data[at + 4:at + 8])[0]
        png = data[at + 8:at + length]
        if png[:8] != b"\x89PNG\r\n\x1a\n":
            errors.append(f"icns entry {kind!r} is not a PNG")
        elif kind in sizes and struct.unpack(">II", png[16:24]) != (sizes[kind], sizes[kind]):
            errors.append(f"icns entry {kind!r} is not {sizes[kind]} px")
        seen.add(kind)
        at += length
    if seen != set(sizes):
        errors.append(f"icns entries {sorted(seen)} differ from {sorted(sizes)}")

for e in errors:
    print("check-packaging:", e, file=sys.stderr)
sys.exit(1 if errors else 0)
EOF
echo "check-packaging: all good"
