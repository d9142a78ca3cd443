#!/usr/bin/env bash
# Peak memory and processor time of single SyncTeX searches through the commands, as the program
# runs them (bench/synctex_query_bench.cpp), for this tree beside another build (main by default),
# the two in turn, round after round:
#   - a file of 490 MB of the shortest records ("x1,3:0,0") packed into 1 MB: with the `synctex`
#     program, the first search and the next; without it (our reader alone), one search;
#   - small files within our reader's budget that cost much to read, each searched twice each way
#     (forward, then inverse), with the program and without: 7.9 million of the shortest records
#     in 138 KB, 7.9 million sheets each inside the one before in 23 KB, 3.9 million input
#     declarations in 10 MB, and a plain file of 9 million records (81 MB) beside a small
#     compressed one (as an earlier build with uncompressed SyncTeX leaves it);
#   - the book of about 1,000 pages of bench/synctex_bench.sh (made here when missing), and the
#     LuaLaTeX book of about 1,300 pages of bench/synctex_lualatex_bench.sh when that has made it:
#     a forward and an inverse search on each, with the program and without it.
# Each line is one search: its wall time, our processor time and peak memory during it, and the
# program's processor time and peak memory. Then the medians of each figure over the rounds.
#   bash bench/synctex_memory.sh [rounds (3)] [base: a commit or branch (main)]
# The base's reader may take 6 GB for each search on the first file: its runs there are left out
# when less than 10 GB of memory is available.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
base=${2:-main}
build=build/bench
base_dir=build/bench-base
out=$build/synctex-memory
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLORA_BUILD_APP=OFF >/dev/null
cmake --build "$build" -j "${VELLORA_JOBS:-4}" --target vellora_synctex_query_bench >/dev/null

# The base: its sources as they are in git, with this benchmark's program added to them.
commit=$(git rev-parse "$base")
if [[ "$(cat "$base_dir/commit" 2>/dev/null)" != "$commit" ]]; then
  rm -rf "$base_dir"
  mkdir -p "$base_dir/src"
  git archive "$commit" | tar -x -C "$base_dir/src"
  echo "$commit" >"$base_dir/commit"
fi
cp bench/synctex_query_bench.cpp "$base_dir/src/bench/"
cp cmake/parts/bench_synctex.cmake "$base_dir/src/cmake/parts/"
cmake -S "$base_dir/src" -B "$base_dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLORA_BUILD_APP=OFF >/dev/null
cmake --build "$base_dir/build" -j "${VELLORA_JOBS:-4}" --target vellora_synctex_query_bench >/dev/null

work=$build/synctex-book
source bench/lib/synctex_book.sh

records=$build/synctex-records
if [[ ! -f "$records/main.synctex.gz" ]]; then
  mkdir -p "$records"
  python3 - "$records" <<'PY'
import os, sys, zlib
folder = os.path.abspath(sys.argv[1])
head = ("SyncTeX Version:1\nInput:1:%s/main.tex\nOutput:pdf\nMagnification:1000\nUnit:1\nX Offset:0\n"
        "Y Offset:0\nContent:\n{1\n" % folder).encode()
block = b"x1,3:0,0\n" * 100_000
packer = zlib.compressobj(9, zlib.DEFLATED, 31)
parts = [packer.compress(head)]
parts += [packer.compress(block) for _ in range(490_000_000 // len(block))]
parts += [packer.compress(b"}1\nPostamble:\n"), packer.flush()]
with open(os.path.join(folder, "main.synctex.gz"), "wb") as f:
    f.write(b"".join(parts))
open(os.path.join(folder, "main.tex"), "w").write("\\documentclass{article}\n\\begin{document}\nx\n\\end{document}\n")
PY
fi
ls -l "$records/main.synctex.gz" "$work/main.synctex.gz"
shapes=$build/synctex-shapes
if [[ ! -f "$shapes/pair/main.synctex" ]]; then
  python3 - "$shapes" <<'PY'
import os, sys, zlib
base = os.path.abspath(sys.argv[1])
def folder(name):
    d = os.path.join(base, name)
    os.makedirs(d, exist_ok=True)
    open(os.path.join(d, "main.tex"), "w").write("\\documentclass{article}\n\\begin{document}\nx\n\\end{document}\n")
    open(os.path.join(d, "main.pdf"), "w").write("")
    return d
def head(d):
    return ("SyncTeX Version:1\nInput:1:%s/main.tex\nOutput:pdf\nMagnification:1000\nUnit:1\nX Offset:0\n"
            "Y Offset:0\nContent:\n" % d).encode()
def pack(path, pieces):
    packer = zlib.compressobj(9, zlib.DEFLATED, 31)
    with open(path, "wb") as f:
        for piece in pieces:
            f.write(packer.compress(piece))
        f.write(packer.flush())
def inputs():
    for start in range(2, 3_900_002, 100_000):
        yield "".join("Input:%d:a.tex\n" % t for t in range(start, start + 100_000)).encode()
box = b"{1\n(1,3:65536,65536:6553600,655360,0\n)\n}1\n"
d = folder("shortest")
pack(os.path.join(d, "main.synctex.gz"), [head(d), b"{1\n"] + [b"x1,3:0,0\n" * 100_000] * 79 + [b"}1\nPostamble:\n"])
d = folder("sheets")
pack(os.path.join(d, "main.synctex.gz"), [head(d)] + [b"{1\n" * 100_000] * 79)
d = folder("inputs")
pack(os.path.join(d, "main.synctex.gz"), [head(d), *inputs(), box])
d = folder("pair")
pack(os.path.join(d, "main.synctex.gz"), [head(d), box])
with open(os.path.join(d, "main.synctex"), "wb") as f:
    f.write(head(d) + b"{1\n")
    for _ in range(90):
        f.write(b"x1,3:0,0\n" * 100_000)
    f.write(b"}1\n")
PY
fi
ls -l "$shapes"/*/main.synctex*
lualatex=$build/synctex-lualatex
cases=(records shortest sheets inputs pair book)
[[ -f "$lualatex/main.synctex.gz" ]] && cases+=(lualatex)

available_gb() { awk '/MemAvailable/ {print int($2 / 1048576)}' /proc/meminfo; }

# One build's searches, each line labelled with the build and the case.
run() {
  local label=$1 program=$2
  local -a flag=()
  [[ $2 == without ]] && flag=(--without-program)
  if [[ $label == base && $3 == records && $(available_gb) -lt 10 ]]; then
    echo "$label $program $3: left out, $(available_gb) GB available"
    return
  fi
  case $3 in
    records) set -- "$records/main.pdf" inverse 1 72 72 ;;
    book) set -- "$work/main.pdf" forward chapters/ch20.tex 400 inverse 500 200 400 ;;
    lualatex) set -- "$lualatex/main.pdf" forward sections/21-6.tex 110 inverse 802 265.71 356.38 ;;
    *) set -- "$shapes/$3/main.pdf" forward main.tex 3 forward main.tex 3 inverse 1 72 72 inverse 1 72 72 ;;
  esac
  local pdf=$1
  shift
  if [[ $program == with ]]; then
    case $pdf in "$records"/*) set -- "$@" inverse 1 72 72 ;; esac  # the next search
  fi
  local binary=$build/vellora_synctex_query_bench
  [[ $label == base ]] && binary=$base_dir/build/vellora_synctex_query_bench
  "$binary" "$pdf" "${flag[@]}" "$@" | sed "s|^|$label $program $(basename "$(dirname "$pdf")") |"
}

mkdir -p "$out"
log=$out/searches.txt
: >"$log"
echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
for ((round = 1; round <= rounds; round++)); do
  order=(base this)
  ((round % 2 == 0)) && order=(this base)
  for label in "${order[@]}"; do
    for program in with without; do
      for case in "${cases[@]}"; do
        run "$label" "$program" "$case" | tee -a "$log"
      done
    done
  done
done
echo "load $(cut -d' ' -f1-3 /proc/loadavg)"

echo
echo "medians over $rounds rounds (base: $base, ${commit:0:10}; this: $(git rev-parse --short HEAD) and the work tree)"
python3 - "$log" <<'PY'
import re, statistics, sys
line = re.compile(r"^(\S+) (\S+) (\S+) (\S+ \S+)\s+(\d+) ms  ours:\s+(\d+) ms cpu, peak\s+(\d+) MB   "
                  r"program:\s+(\d+) ms cpu, peak\s+(\d+) MB   (.*)$")
runs = {}
previous, place = None, 0
for text in open(sys.argv[1]):
    m = line.match(text.rstrip("\n"))
    if not m:
        continue
    build, program, case, search = m.group(1, 2, 3, 4)
    key = (case, program, build)
    # The searches of one run are told apart by their place (the next search on the same file).
    place = place + 1 if key == previous else 1
    previous = key
    search = "%d. %s" % (place, search)
    runs.setdefault(key, {}).setdefault(search, []).append([int(m.group(i)) for i in range(5, 10)] + [m.group(10)])
order = ["synctex-records", "shortest", "sheets", "inputs", "pair", "synctex-book", "synctex-lualatex"]
for (case, program, build), searches in sorted(runs.items(), key=lambda kv: (order.index(kv[0][0]) if kv[0][0] in order else 99, kv[0])):
    for search, figures in searches.items():
        med = [statistics.median(f[i] for f in figures) for i in range(5)]
        print("%-15s %-7s %-4s %-29s %7.0f ms  ours %7.0f ms cpu, peak %5.0f MB   program %5.0f ms cpu, peak %5.0f MB   %s"
              % (case, program, build, search, *med, figures[0][5][:60]))
PY
