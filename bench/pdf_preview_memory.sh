#!/usr/bin/env bash
# Canvas memory of the PDF preview on a long document at 300 %, in the real program under Xvfb.
#   bash bench/pdf_preview_memory.sh [pages]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VELLORA_E2E_BUILD:-build/release}
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "${VELLORA_JOBS:-$(nproc)}" --target vellora >/dev/null
(cd tests/e2e && [[ -d node_modules ]] || npm ci --ignore-scripts --no-audit --no-fund >/dev/null)
export VELLORA_BIN="$PWD/$build/vellora"
pages=${1:-200}
exec xvfb-run -a -s "-screen 0 1920x1080x24" node bench/pdf_preview_memory.mjs "$pages" "build/bench/pdf-preview-$pages"
