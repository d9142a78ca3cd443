# Sourced by the benchmark scripts that drive the real program: builds it (at most VELLORA_JOBS
# jobs at once) unless VELLORA_BIN names one, and installs the end-to-end harness's client.
build=${VELLORA_E2E_BUILD:-build/release}
if [[ -z "${VELLORA_BIN:-}" ]]; then
  bash scripts/build-frontend.sh >/dev/null
  if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$build" -j "${VELLORA_JOBS:-$(nproc)}" --target vellora >/dev/null
  export VELLORA_BIN="$PWD/$build/vellora"
fi
source bench/lib/session.sh
