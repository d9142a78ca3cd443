#!/usr/bin/env bash
# Builds the given targets in build/sanitize: clang, AddressSanitizer and UndefinedBehaviorSanitizer,
# the core instrumented for coverage, so that one build serves the unit tests under the sanitizers
# and the fuzz targets (one compile of the core instead of two).
#
#   bash scripts/sanitize-build.sh <target> ...      e.g. vellora_tests vellora_fuzz_targets
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stages.sh
use_compiler_cache
CC=clang CXX=clang++ cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELLORA_SANITIZE=ON \
  -DVELLORA_FUZZ=ON -DVELLORA_BUILD_APP=OFF -DVELLORA_BUILD_BENCH=OFF $launcher >/dev/null
cmake --build build/sanitize -j "${VELLORA_JOBS:-$(nproc)}" --target "$@"
