#!/usr/bin/env bash
# End-to-end tests: the real `vellora` executable under Xvfb, driven through WebKitWebDriver.
# Screenshots land in build/e2e-artifacts (printed by each run).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${VELLORA_E2E_BUILD:-build/release}
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "${VELLORA_JOBS:-$(nproc)}" --target vellora

# WebDriver client from the committed lock file; reinstalled only when the lock file changed.
(
  cd tests/e2e
  if ! cmp -s package-lock.json node_modules/.vellora-installed-lock 2>/dev/null; then
    npm ci --ignore-scripts --no-audit --no-fund
    cp package-lock.json node_modules/.vellora-installed-lock
  fi
)

export VELLORA_BIN="$PWD/$build/vellora"
export VELLORA_E2E_ARTIFACTS="$PWD/build/e2e-artifacts"
cd tests/e2e
exec xvfb-run -a -s "-screen 0 1920x1080x24" node --test --test-concurrency=1 specs/
