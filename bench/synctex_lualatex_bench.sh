#!/usr/bin/env bash
# Writes a LuaLaTeX book of about 1,300 pages (bench/synctex_book.py: 40 chapters over 280 input
# files, 150 TikZ pictures), compiles it with SyncTeX, and runs forward and inverse queries on it
# with the distribution's `synctex` program and with our reader, query by query. Prints each goal
# beside the measured figure and lists the queries whose answers differ, with the known causes.
#   bash bench/synctex_lualatex_bench.sh [queries of each kind (50)] [rounds of ours (3)] [seed]
# The book is written and compiled once (about a minute and a half) into build/bench; a changed
# generator makes it again. Measure on a quiet machine: the figures are times of single runs.
set -euo pipefail
cd "$(dirname "$0")/.."
queries=${1:-50}
rounds=${2:-3}
seed=${3:-21}
build=build/bench
work=$build/synctex-lualatex
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLORA_BUILD_APP=OFF >/dev/null
cmake --build "$build" -j "${VELLORA_JOBS:-4}" --target vellora_synctex_book_bench >/dev/null

stamp=$(sha256sum bench/synctex_book.py | cut -c1-16)
if [[ ! -f "$work/main.synctex.gz" || "$(cat "$work/generator" 2>/dev/null)" != "$stamp" ]]; then
  rm -rf "$work"
  mkdir -p "$work"
  python3 bench/synctex_book.py "$work"
  echo "compiling the book (lualatex) ..."
  (cd "$work" && max_print_line=10000 lualatex -synctex=1 -interaction=nonstopmode main.tex >/dev/null) || true
  echo "$stamp" >"$work/generator"
fi
grep -a "Output written" "$work/main.log" || { echo "the book did not compile: $work/main.log"; exit 1; }
ls -l "$work/main.synctex.gz"

"$build/vellora_synctex_book_bench" "$work/main.pdf" "$queries" "$rounds" "$seed"
