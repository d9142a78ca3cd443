#!/usr/bin/env bash
# Installs the built program for the current user (or under PREFIX) and registers it as the
# handler of vellora:// links, through which a browser sign-in returns to the program. The program
# itself never registers the scheme.
# Usage: bash packaging/install.sh [build folder]   (PREFIX defaults to ~/.local)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
prefix=${PREFIX:-$HOME/.local}
[[ -x "$build/vellora" ]] || { echo "build the program first: $build/vellora is missing" >&2; exit 1; }

install -Dm755 "$build/vellora" "$prefix/bin/vellora"
install -Dm644 config/icons/vellora.png "$prefix/share/icons/hicolor/128x128/apps/vellora.png"
# The desktop entry names the installed program by its full path, so links open it even when
# $prefix/bin is not on the browser's PATH.
entry=$(mktemp)
trap 'rm -f "$entry"' EXIT
sed "s|^Exec=vellora |Exec=$prefix/bin/vellora |" packaging/vellora.desktop >"$entry"
install -Dm644 "$entry" "$prefix/share/applications/vellora.desktop"

if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database -q "$prefix/share/applications" || true
fi
if command -v xdg-mime >/dev/null 2>&1; then
  xdg-mime default vellora.desktop x-scheme-handler/vellora || true
fi
echo "installed $prefix/bin/vellora and registered x-scheme-handler/vellora"
