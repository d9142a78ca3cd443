#!/usr/bin/env bash
# Serves the built interface with a stand-in bridge and photographs it with headless Chromium.
# Usage: tools/preview/screenshot.sh SCENE OUT.png [WIDTHxHEIGHT]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# The browser is needed here only, so the build and the tests do not install it.
if ! command -v chromium >/dev/null 2>&1; then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends chromium
fi
dist="$here/../../dist"
scene=${1:-home}; out=$(realpath -m "${2:-/tmp/vellora-$scene.png}"); size=${3:-1280x800}
work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
cp -r "$dist/." "$work/"
cp "$here/stub-ipc.js" "$work/stub-ipc.js"
sed -i 's#<head>#<head>\n    <script src="/stub-ipc.js"></script>#' "$work/index.html"
port=$((20000 + RANDOM % 20000))
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work" >/dev/null 2>&1 &
server=$!
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done
chromium --headless --no-sandbox --disable-gpu --disable-background-networking --no-first-run \
  --user-data-dir="$work/profile" --hide-scrollbars --window-size="${size/x/,}" \
  --virtual-time-budget=3000 --screenshot="$out" "http://127.0.0.1:$port/?scene=$scene" 2>/dev/null
echo "$out"
