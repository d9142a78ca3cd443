#!/usr/bin/env bash
# Start-up to an interactive Home in the real program under Xvfb, with a private profile.
#   bash bench/startup.sh [starts]
# VELLORA_BIN runs another executable (for instance an older build, to compare).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/prepare.sh
exec "${session[@]}" xvfb-run -a -s "-screen 0 1920x1080x24" node bench/startup.mjs "${1:-7}" build/bench/startup
