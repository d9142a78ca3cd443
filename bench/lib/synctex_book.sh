# Sourced by the SyncTeX benchmarks: makes a book of about 1,000 pages with its chapters in 40
# files in the folder "$work" and compiles it with SyncTeX (pdfLaTeX), unless that was done.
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
