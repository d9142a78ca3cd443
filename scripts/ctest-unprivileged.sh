#!/usr/bin/env bash
# Runs a build's tests labelled "unprivileged" (checks of what file permissions refuse, which
# root's never do) as an ordinary user, so that they test something where the test command runs
# as root, as CI does. Run by an ordinary user, ctest simply runs them. Run by root, they run as
# the system user "vellora-tests" (made on first use) with no capabilities, a home and a
# temporary folder of their own; ctest writes its logs there too, so the build tree stays root's.
# Where that user cannot reach the tree (a clone inside /root), a user namespace maps root to it
# instead. As root they fail on purpose, so whatever goes wrong here never passes unseen.
# Usage: ctest-unprivileged.sh BUILD_DIR [ctest options...]
set -euo pipefail
build=$(realpath "$1")
shift
cd "$(dirname "$0")/.."
ctest_args=(--output-on-failure --no-tests=error -L unprivileged "$@")

if ((EUID != 0)); then
  exec ctest --test-dir "$build" "${ctest_args[@]}"
fi

user=vellora-tests
if ! id -u "$user" >/dev/null 2>&1; then
  # Another run may make the user at the same moment: only a user still missing is an error.
  useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" ||
    id -u "$user" >/dev/null
fi

scratch=$(mktemp -d /tmp/vellora-unprivileged-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
# ctest takes the build's list of tests from the scratch folder and keeps its logs there.
printf 'include("%s/CTestTestfile.cmake")\n' "$build" >"$scratch/CTestTestfile.cmake"
# Root's own folders stay out of the tests' way.
environment=(env -u XDG_RUNTIME_DIR -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME
  HOME="$scratch" TMPDIR="$scratch")
as_user=(setpriv --reuid="$user" --regid="$user" --init-groups --inh-caps=-all --)
in_namespace=(unshare --user --map-user="$(id -u "$user")" --map-group="$(id -g "$user")")

# The user must reach the build and the sources (the stand-in servers are scripts there).
if "${as_user[@]}" test -r "$build/CTestTestfile.cmake" -a -r tests/server/stand_in_server.py; then
  chown -R "$user:$user" "$scratch"
  "${as_user[@]}" "${environment[@]}" ctest --test-dir "$scratch" "${ctest_args[@]}"
elif "${in_namespace[@]}" true 2>/dev/null; then
  # Inside, root's files belong to the namespace's one ordinary user, which holds no capabilities.
  "${in_namespace[@]}" "${environment[@]}" ctest --test-dir "$scratch" "${ctest_args[@]}"
else
  echo "Cannot run the permission tests as an ordinary user: user $user cannot read $build or $PWD," \
    "and user namespaces are not available. Put the clone where other users may read it." >&2
  exit 1
fi
