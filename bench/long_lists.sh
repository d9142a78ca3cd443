#!/usr/bin/env bash
# Long lists in the real program under Xvfb: a compilation that reports about 16,000 problems and
# Home's cloud list of 10,000 projects; time to rows, memory and key-to-paint while shown.
#   bash bench/long_lists.sh
# VELLORA_BIN runs another executable (for instance main's build, to compare).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/prepare.sh
mkdir -p build/bench
exec "${session[@]}" xvfb-run -a -s "-screen 0 1920x1080x24" node bench/long_lists.mjs build/bench/long-lists
