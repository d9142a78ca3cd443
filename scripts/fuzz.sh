#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz/*_fuzz.cpp) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build/sanitize (scripts/sanitize-build.sh, shared with the unit
# tests under the sanitizers), and runs each on its seed corpus.
#
#   bash scripts/fuzz.sh [--seconds N] [--parallel P] [target ...]
#
# Each target runs N seconds (default 600), P at a time (default 3), all targets unless named.
# A finding is a crash, a leak, a sanitizer report, memory beyond libFuzzer's limit or an input
# that runs longer than the limit below (two minutes); a slow input within that limit is none.
# Inputs that reach new code are kept in build/sanitize/corpus/<target> for the next run; a finding
# (the input that caused it, and the report) lands in build/sanitize/findings/<target>. Prints runs,
# executions and time per target, and exits with 1 when any target found something.
# Replay one input: build/sanitize/<target>_fuzz <file>.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=600
parallel=3
targets=()
while (($#)); do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --parallel) parallel=$2; shift 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done

build=$root/build/sanitize
time_limit=120  # seconds one input may run
bash scripts/sanitize-build.sh vellora_fuzz_targets

if ((${#targets[@]} == 0)); then
  for source in tests/fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" _fuzz.cpp)"); done
fi

# The longest input each target is given, and seeds kept elsewhere in the tree.
max_len() {
  case $1 in
    url) echo 512 ;;
    json | dispatch) echo 4096 ;;
    template_folder) echo 8192 ;;
    synctex | synctex_gz) echo 16384 ;;
    server_reply) echo 32768 ;;
    *) echo 65536 ;;
  esac
}
extra_seeds() {
  case $1 in
    texlog) echo "$root/tests/fixtures/texlog" ;;
  esac
}

run_target() {
  local name=$1 corpus=$build/corpus/$1 findings=$build/findings/$1 scratch=$build/scratch/$1
  local dict=()
  [[ -f tests/fuzz/$name.dict ]] && dict=(-dict="$root/tests/fuzz/$name.dict")
  rm -rf "$scratch" "$findings"
  mkdir -p "$corpus" "$findings" "$scratch"
  # Each target works in a folder of its own; its temporary files stay there.
  (cd "$scratch" && TMPDIR=$scratch ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/${name}_fuzz" -max_total_time="$seconds" -timeout="$time_limit" -report_slow_units="$time_limit" \
    -max_len="$(max_len "$name")" -print_final_stats=1 \
    -artifact_prefix="$findings/" "${dict[@]}" "$corpus" "$root/tests/fuzz/corpus/$name" $(extra_seeds "$name")) \
    >"$build/logs/$name.log" 2>&1 || true
  rm -rf "$scratch"
}

mkdir -p "$build/logs"
echo "Fuzzing ${targets[*]}: ${seconds} s each, ${parallel} at a time"
running=0
for name in "${targets[@]}"; do
  if [[ ! -x $build/${name}_fuzz ]]; then
    echo "no fuzz target named $name" >&2
    exit 2
  fi
  run_target "$name" &
  running=$((running + 1))
  if ((running >= parallel)); then
    wait -n
    running=$((running - 1))
  fi
done
wait

status=0
printf '%-16s %12s %10s %8s %8s  %s\n' target executions "per second" seconds corpus findings
for name in "${targets[@]}"; do
  log=$build/logs/$name.log
  stat() { sed -n "s/^stat::$1: *//p" "$log" | tail -1; }
  # The inputs libFuzzer keeps for what is a finding (it keeps slow ones too, which are not).
  found=$(find "$build/findings/$name" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  printf '%-16s %12s %10s %8s %8s  %s\n' "$name" "$(stat number_of_executed_units)" "$(stat average_exec_per_sec)" \
    "$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)" \
    "$(find "$build/corpus/$name" -type f | wc -l)" "$found"
  if ((found > 0)) || ! grep -q '^Done [0-9]* runs' "$log"; then
    status=1
    echo "  $name: see $log and $build/findings/$name"
  fi
done
exit $status
