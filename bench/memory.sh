#!/usr/bin/env bash
# Memory at idle and with a 20,000-line file open in the real program under Xvfb, with a private profile.
#   bash bench/memory.sh [starts]
# VELLORA_BIN runs another executable (for instance an older build, to compare).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/prepare.sh
exec "${session[@]}" xvfb-run -a -s "-screen 0 1920x1080x24" node bench/memory.mjs "${1:-3}" build/bench/memory
