#!/usr/bin/env bash
# Canvas memory of the PDF preview on a long document at 300 %, in the real program under Xvfb.
#   bash bench/pdf_preview_memory.sh [pages]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/prepare.sh
pages=${1:-200}
exec "${session[@]}" xvfb-run -a -s "-screen 0 1920x1080x24" node bench/pdf_preview_memory.mjs "$pages" "build/bench/pdf-preview-$pages"
