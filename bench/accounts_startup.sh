#!/usr/bin/env bash
# First paint of the interface without and with a publishable key, in the real program under Xvfb.
#   bash bench/accounts_startup.sh [starts]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VELLORA_E2E_BUILD:-build/release}
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "${VELLORA_JOBS:-$(nproc)}" --target vellora >/dev/null
(cd tests/e2e && [[ -d node_modules ]] || npm ci --ignore-scripts --no-audit --no-fund >/dev/null)
export VELLORA_BIN="$PWD/$build/vellora"
exec xvfb-run -a -s "-screen 0 1920x1080x24" node bench/accounts_startup.mjs "${1:-5}"
