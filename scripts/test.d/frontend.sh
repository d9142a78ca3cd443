#!/usr/bin/env bash
# The interface's tests (Vitest): store actions, helpers and components.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/build-frontend.sh
cd apps/frontend
npx vitest run --reporter=default
