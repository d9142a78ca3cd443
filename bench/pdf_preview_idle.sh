#!/usr/bin/env bash
# Processor time of the real program at idle with a one-page PDF in the preview, under Xvfb with a
# private profile, at several window sizes.
#   bash bench/pdf_preview_idle.sh [seconds a size, 20 unless given]
# VELLORA_BIN runs another executable (for instance an older build, to compare).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/prepare.sh
exec "${session[@]}" xvfb-run -a -s "-screen 0 1920x1080x24" node bench/pdf_preview_idle.mjs "${1:-20}" build/bench/pdf-idle
