#!/usr/bin/env bash
# End-to-end tests: the real `vellora` executable under Xvfb, driven through WebKitWebDriver.
# The spec files run side by side, each on a display of its own (tests/e2e/run-specs.mjs;
# VELLORA_E2E_JOBS sets how many at once). Screenshots land in build/e2e-artifacts (printed by each run).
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
exec node run-specs.mjs "$@"
