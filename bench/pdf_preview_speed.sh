#!/usr/bin/env bash
# First page and scrolling of long PDFs in the real program under Xvfb, with a private profile.
#   bash bench/pdf_preview_speed.sh [reloads]
# VELLORA_BIN runs another executable (for instance an older build, to compare).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/prepare.sh
exec "${session[@]}" xvfb-run -a -s "-screen 0 1920x1080x24" node bench/pdf_preview_speed.mjs "${1:-5}" build/bench/pdf-speed
