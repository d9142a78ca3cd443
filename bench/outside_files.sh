#!/usr/bin/env bash
# One click on big files (and on a file of NUL bytes) in the Explorer, files of NUL bytes and of
# control characters read through the bridge, adding a folder of two sparse 3 GB files as a
# template, listing the templates with a hand-made one holding a 1 GB style file, and making a
# project from a hand-made template of two 1 GB files: time to the answer, memory, how long other
# file commands wait meanwhile, and the answer's size or what was written beside its bound.
#   bash bench/outside_files.sh
# VELLORA_BIN runs another executable (an older build, to compare); VELLORA_BENCH_CASES picks
# cases (refs-8.bib, refs-16.bib, refs-32.bib, recording-200.log, disk-3g.img, zeros-4k.tex,
# zeros-4k.bin, zeros-32m.bin, controls-6m.log, list-templates, create-from-template, template); a
# run stops at VELLORA_BENCH_CAP_MB of memory (6000) or after VELLORA_BENCH_CAP_S seconds (180).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/prepare.sh
exec "${session[@]}" xvfb-run -a -s "-screen 0 1920x1080x24" node bench/outside_files.mjs build/bench/outside-files
