#!/usr/bin/env bash
# Builds and runs every test: the C++ tests (also under AddressSanitizer and
# UndefinedBehaviorSanitizer), the TeX tests, the interface tests and the end-to-end tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if [[ -f apps/frontend/package.json ]]; then
  bash scripts/build-frontend.sh
fi

jobs=$(nproc)
status=0

echo "== C++ tests (release) =="
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs" || status=1

echo "== C++ tests (address and undefined-behaviour sanitizers) =="
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELLORA_SANITIZE=ON \
  -DVELLORA_BUILD_APP=OFF -DVELLORA_BUILD_BENCH=OFF >/dev/null
cmake --build build/asan -j "$jobs" --target vellora_tests
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs" -L unit || status=1

for extra in scripts/test.d/*.sh; do
  [[ -e "$extra" ]] || continue
  echo "== $(basename "$extra" .sh) =="
  bash "$extra" || status=1
done

exit $status
