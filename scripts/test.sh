#!/usr/bin/env bash
# Builds and runs every test: the C++ tests (also under AddressSanitizer and
# UndefinedBehaviorSanitizer), the TeX tests, the interface tests and the end-to-end tests.
# Each stage prints how long it took, and a summary of all stages ends the run.
# VELLORA_JOBS sets the build and test parallelism (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stages.sh

# Without the packages or the interface's bundle nothing else can run.
stage "install packages" bash scripts/install-deps.sh build
((stage_status == 0)) || stage_summary
# TeX is needed only once the tests run, and the interface only by the program: both are fetched
# and built while the C++ tests compile.
stage_begin tex "install TeX" bash scripts/install-deps.sh tex
stage_begin interface "interface build" bash scripts/build-frontend.sh

jobs=${VELLORA_JOBS:-$(nproc)}
export VELLORA_JOBS=$jobs
use_compiler_cache

# The tests of what file permissions refuse run as an ordinary user (scripts/ctest-unprivileged.sh),
# since root passes every permission check.
# Stages run as conditions, where `set -e` does not apply: each step is chained with &&, so a
# failed build never goes on to run the tests of an older one.
cpp_release_tests_build() {
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $launcher >/dev/null &&
    cmake --build build/release -j "$jobs" --target vellora_tests vellora_tex_tests
}
cpp_release() {
  cmake --build build/release -j "$jobs" &&
    ctest --test-dir build/release --output-on-failure -j "$jobs" -LE unprivileged &&
    bash scripts/ctest-unprivileged.sh build/release -j "$jobs"
}
cpp_sanitizers() {
  # The fuzz targets come from the same build (the fuzz stage below only runs them).
  bash scripts/sanitize-build.sh vellora_tests vellora_fuzz_targets &&
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build/sanitize --output-on-failure -j "$jobs" -L unit &&
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      bash scripts/ctest-unprivileged.sh build/sanitize -j "$jobs"
}
stage "C++ test build (release)" cpp_release_tests_build
stage_end interface || stage_summary
stage_end tex || stage_summary
stage "C++ tests (release)" cpp_release
stage "C++ tests (address and undefined-behaviour sanitizers)" cpp_sanitizers

for extra in scripts/test.d/*.sh; do
  [[ -e "$extra" ]] || continue
  stage "$(basename "$extra" .sh)" bash "$extra"
done

stage_summary
