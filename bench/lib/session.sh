# Sourced by the benchmark scripts that start a program under Xvfb: installs the end-to-end
# harness's client, and sets `session` to the command that gives the run a session bus.
(cd tests/e2e && [[ -d node_modules ]] || npm ci --ignore-scripts --no-audit --no-fund >/dev/null)
# A desktop session has its session bus running. Without one, the program and each of its web
# view's processes would start a bus of their own (D-Bus autolaunch), which the figures would
# count: the drivers run on a bus of their own unless one is there (`"${session[@]}" xvfb-run ...`).
session=()
if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]] && command -v dbus-run-session >/dev/null; then
  session=(dbus-run-session --)
fi
