#!/usr/bin/env bash
# One click on big files in the Explorer, and adding a folder of two sparse 3 GB files as a
# template: time to the answer, memory, and how long other file commands wait meanwhile.
#   bash bench/outside_files.sh
# VELLORA_BIN runs another executable (an older build, to compare); VELLORA_BENCH_CASES picks
# cases (refs-8.bib, refs-16.bib, refs-32.bib, recording-200.log, disk-3g.img, template); a run stops at
# VELLORA_BENCH_CAP_MB of memory (6000) or after VELLORA_BENCH_CAP_S seconds (180).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/prepare.sh
exec "${session[@]}" xvfb-run -a -s "-screen 0 1920x1080x24" node bench/outside_files.mjs build/bench/outside-files
