# Stage bookkeeping for the build and test scripts: runs each stage, keeps going after a failure,
# prints each stage's duration as it ends and a table of all of them at the end. Sourced.

stage_names=()
stage_times=()
stage_results=()
stage_status=0
stage_clock_start=$SECONDS

# stage NAME COMMAND...: runs COMMAND as one stage; a failure marks the run failed and goes on.
stage() {
  local name=$1 start=$SECONDS result=ok
  shift
  echo "== $name =="
  if ! "$@"; then
    result=FAILED
    stage_status=1
  fi
  local took=$((SECONDS - start))
  echo "-- $name: $result in $(stage_format "$took")"
  stage_names+=("$name")
  stage_times+=("$took")
  stage_results+=("$result")
}

# stage_begin ID NAME COMMAND...: starts COMMAND as a stage that runs beside the next ones (what it
# waits on, the network or the disk, leaves the processors to them); its output is held until
# `stage_end ID`, which waits for it and reports it as `stage` does.
declare -A stage_jobs=() stage_job_names=() stage_job_logs=() stage_job_starts=()
stage_begin() {
  local id=$1 name=$2
  shift 2
  stage_job_logs[$id]=$(mktemp)
  stage_job_names[$id]=$name
  stage_job_starts[$id]=$SECONDS
  # The stage's time runs until it ends, not until it is joined: the subshell notes when.
  (
    status=0
    "$@" || status=$?
    echo "$SECONDS" >"${stage_job_logs[$id]}.end"
    exit "$status"
  ) >"${stage_job_logs[$id]}" 2>&1 &
  stage_jobs[$id]=$!
  echo "-- $name: started beside the next stages"
}

stage_end() {
  local id=$1 result=ok
  local name=${stage_job_names[$id]}
  wait "${stage_jobs[$id]}" || result=FAILED
  [[ $result == ok ]] || stage_status=1
  local ended=$SECONDS
  [[ -s "${stage_job_logs[$id]}.end" ]] && ended=$(<"${stage_job_logs[$id]}.end")
  local took=$((ended - stage_job_starts[$id]))
  echo "== $name =="
  cat "${stage_job_logs[$id]}"
  rm -f "${stage_job_logs[$id]}" "${stage_job_logs[$id]}.end"
  echo "-- $name: $result in $(stage_format "$took")"
  stage_names+=("$name")
  stage_times+=("$took")
  stage_results+=("$result")
  unset "stage_jobs[$id]"
  [[ $result == ok ]]
}

stage_format() {
  printf '%dm%02ds' $(($1 / 60)) $(($1 % 60))
}

# Prints the table and exits with the run's status.
stage_summary() {
  local id
  for id in "${!stage_jobs[@]}"; do stage_end "$id" || true; done
  echo
  echo "== stages =="
  local i
  for i in "${!stage_names[@]}"; do
    printf '%-8s %8s  %s\n' "${stage_results[$i]}" "$(stage_format "${stage_times[$i]}")" "${stage_names[$i]}"
  done
  printf '%-8s %8s  %s\n' "" "$(stage_format $((SECONDS - stage_clock_start)))" "total"
  exit "$stage_status"
}

# Sets `launcher` to CMake's compiler-launcher options: ccache when it is installed, its cache in
# the user's cache folder. Paths are hashed relative to the checkout, so a second clone or work
# tree of the project reuses what another one compiled.
use_compiler_cache() {
  launcher=""
  if command -v ccache >/dev/null 2>&1; then
    export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
    # Precompiled headers are cached only when ccache may trust their time stamps.
    export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
    launcher="-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
  fi
}
