#!/usr/bin/env bash
# Installs what is missing, builds, starts the local reference service with demo
# data and runs the client against it; the service stops when the client exits.
# With VELMORA_API_ORIGIN set, the client talks to that service instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" --target velmora velmora-service

service_pid=""
cleanup() { [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null; true; }
trap cleanup EXIT INT TERM

if [ -z "${VELMORA_API_ORIGIN:-}" ]; then
  port=${VELMORA_SERVICE_PORT:-8787}
  db=${VELMORA_SERVICE_DB:-$HOME/.local/share/velmora-service/service.db}
  mkdir -p "$(dirname "$db")"
  # Demo wallets, so the payment instructions show an address to copy. They are
  # not real addresses and say so in their caption; a wallet set in the
  # environment (VELMORA_WALLET_<ID>) is left as it is.
  demo_wallet() {
    local id=$1 address=$2 caption=$3
    local var="VELMORA_WALLET_$id" label="VELMORA_WALLET_LABEL_$id"
    if [ -z "${!var:-}" ]; then
      export "$var=$address" "$label=DEMO ADDRESS, do not send funds ($caption)"
    fi
  }
  demo_wallet USDTTRC20 TDemoWalletNotRealDoNotSend00000 "USDT TRC20"
  demo_wallet USDTERC20 0xDEM0000000000000000000000000000000000000 "USDT ERC20"
  demo_wallet BTC bc1qdemowalletnotrealdonotsend000000000 "BTC"
  demo_wallet ETH 0xDEM0000000000000000000000000000000000001 "ETH"
  "$build/devservice/velmora-service" --port "$port" --db "$db" --seed-demo &
  service_pid=$!
  for _ in $(seq 1 50); do
    curl -fs "http://127.0.0.1:$port/api/v1/health/" >/dev/null 2>&1 && break
    kill -0 "$service_pid" 2>/dev/null || { echo "The reference service did not start." >&2; exit 1; }
    sleep 0.2
  done
  export VELMORA_API_ORIGIN="http://127.0.0.1:$port"
  echo "Reference service on $VELMORA_API_ORIGIN (demo sign-in: ${VELMORA_DEMO_EMAIL:-demo@velmora.local} / ${VELMORA_DEMO_PASSWORD:-velmora-demo})"
fi

# Chromium (inside Qt WebEngine) refuses its sandbox when run as root.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

client=("$build/host/velmora" "$@")
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running the client on a virtual one (xvfb)." >&2
  client=(xvfb-run -a -s "-screen 0 1280x800x24" "${client[@]}")
fi
"${client[@]}"
