#!/usr/bin/env bash
# Builds the program and starts it (under xvfb-run when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if [[ -f apps/frontend/package.json ]]; then
  bash scripts/build-frontend.sh
fi
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "${VELLORA_JOBS:-$(nproc)}" --target vellora
if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" build/release/vellora "$@"
fi
exec build/release/vellora "$@"
