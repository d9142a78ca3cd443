#!/usr/bin/env bash
# Builds the interface into apps/frontend/dist: installs the npm packages from the committed lock
# file when they are missing or older than it, then type-checks and bundles. Does nothing when
# the bundle is newer than every source.
set -euo pipefail
cd "$(dirname "$0")/../apps/frontend"

lock_sum=$(sha256sum package-lock.json | cut -d' ' -f1)
stamp=node_modules/.vellora-lock
if [[ ! -f "$stamp" || "$(cat "$stamp")" != "$lock_sum" ]]; then
  echo "Installing the interface's npm packages"
  npm ci --no-audit --no-fund --loglevel=error
  echo "$lock_sum" >"$stamp"
fi

if [[ -f dist/index.html ]] && [[ -z "$(find src public index.html package-lock.json vite.config.ts tsconfig.json \
      -newer dist/index.html -print -quit)" ]]; then
  exit 0
fi
echo "Building the interface"
npm run --silent build
