#!/usr/bin/env bash
# The floor under the program's start-up, frame and memory figures: a window holding nothing but a
# web view with the program's settings, under Xvfb with a private profile.
#   bash bench/web_view_floor.sh [starts]
set -euo pipefail
cd "$(dirname "$0")/.."
program=build/bench/bare-web-view
if [[ ! -x "$program" || bench/lib/bare_web_view.c -nt "$program" ]]; then
  mkdir -p build/bench
  # shellcheck disable=SC2046 # pkg-config prints several flags
  cc -O2 -Wall -Wextra -o "$program" bench/lib/bare_web_view.c $(pkg-config --cflags --libs webkit2gtk-4.1)
fi
source bench/lib/session.sh
exec "${session[@]}" xvfb-run -a -s "-screen 0 1920x1080x24" node bench/web_view_floor.mjs "${1:-5}" "$PWD/$program"
