#!/usr/bin/env bash
# Makes a book of about 1,000 pages with its chapters in 40 files, compiles it with SyncTeX
# (pdfLaTeX), and times forward and inverse queries: the distribution's `synctex` program
# against our own reader (load and query), with the ratio of the two. Then times our reader on a
# file past its limit whose trailer understates its size (the book's text repeated), beside
# inflating up to the limit once.
#   bash bench/synctex_bench.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-7}
build=build/bench
work=$build/synctex-book
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLORA_BUILD_APP=OFF >/dev/null
cmake --build "$build" --target vellora_synctex_bench vellora_synctex_limit_bench >/dev/null

source bench/lib/synctex_book.sh
ls -l "$work/main.synctex.gz"

"$build/vellora_synctex_bench" "$work/main.pdf" "$rounds" \
  forward chapters/ch05.tex 30 \
  forward chapters/ch20.tex 400 \
  forward chapters/ch39.tex 900 \
  inverse 150 250 300 \
  inverse 500 200 400 \
  inverse 950 300 500

echo
"$build/vellora_synctex_limit_bench" "$work/main.synctex.gz" 3
