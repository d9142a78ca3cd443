#!/usr/bin/env bash
# The fuzz targets, each for a few seconds on its seed corpus (scripts/fuzz.sh runs them longer).
set -euo pipefail
cd "$(dirname "$0")/../.."
exec bash scripts/fuzz.sh --seconds "${VELLORA_FUZZ_SECONDS:-10}" --parallel 2
