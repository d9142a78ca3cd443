#!/usr/bin/env bash
# Builds and runs the compilation benchmarks and prints their figures.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLORA_BUILD_APP=OFF -DVELLORA_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "${VELLORA_JOBS:-$(nproc)}" --target vellora_compile_bench
"$build/vellora_compile_bench" "$@"
