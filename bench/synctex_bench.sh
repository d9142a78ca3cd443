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

if [[ ! -f "$work/main.synctex.gz" ]]; then
  rm -rf "$work"
  mkdir -p "$work/chapters"
  python3 - "$work" <<'PY'
import os, random, sys
work = sys.argv[1]
random.seed(7)
words = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut "
         "labore et dolore magna aliqua enim ad minim veniam quis nostrud exercitation ullamco laboris "
         "nisi aliquip ex ea commodo consequat").split()
chapters = 40
with open(os.path.join(work, "main.tex"), "w") as f:
    f.write("\\documentclass{book}\n\\usepackage{amsmath}\n\\begin{document}\n\\tableofcontents\n")
    for i in range(chapters):
        f.write("\\include{chapters/ch%02d}\n" % i)
    f.write("\\end{document}\n")
for i in range(chapters):
    with open(os.path.join(work, "chapters", "ch%02d.tex" % i), "w") as f:
        f.write("\\chapter{Chapter %d}\n" % i)
        for s in range(6):
            f.write("\\section{Section %d.%d}\n" % (i, s))
            for p in range(24):
                for _ in range(6):
                    f.write(" ".join(random.choice(words) for _ in range(12)) + "\n")
                if p % 5 == 4:
                    f.write("\\begin{equation}\n  x_{%d} = \\sum_{k=1}^{n} \\frac{a_k}{k^2} + \\int_0^1 f(t)\\,dt\n\\end{equation}\n" % p)
                f.write("\n")
PY
  echo "compiling the book (pdflatex, twice for its contents) ..."
  for _ in 1 2; do
    (cd "$work" && max_print_line=10000 pdflatex -synctex=1 -interaction=nonstopmode main.tex >/dev/null) || true
  done
fi
grep -a "Output written" "$work/main.log" || { echo "the book did not compile"; exit 1; }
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
