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
(cd tests/e2e && [[ -d node_modules ]] || npm ci --ignore-scripts --no-audit --no-fund >/dev/null)
# A desktop session has its session bus running. Without one, the program and each of its web
# view's processes would start a bus of their own (D-Bus autolaunch), which the figures would
# count: the drivers run on a bus of their own unless one is there (`"${session[@]}" xvfb-run ...`).
session=()
if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]] && command -v dbus-run-session >/dev/null; then
  session=(dbus-run-session --)
fi
