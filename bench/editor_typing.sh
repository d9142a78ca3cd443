#!/usr/bin/env bash
# Keystroke to painted text in the middle of two 20,000-line files (a writer's and a dense one), in
# the real program under Xvfb with every editor feature on (math preview, completion, right-to-left
# lines, compile marks): typed fast, then at a person's pace with the pixels each key repainted.
#   bash bench/editor_typing.sh [lines]
# VELLORA_BIN runs another executable (for instance an older build, to compare).
# VELLORA_EARLIER_BIN names an earlier build to print beside this one: the two run in turn,
# VELLORA_ROUNDS times each (2 unless set), so that a busy machine slows both alike.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/prepare.sh
lines=${1:-20000}
run() { xvfb-run -a -s "-screen 0 1920x1080x24" node bench/editor_typing.mjs "$lines" "build/bench/editor-typing-$lines"; }
if [[ -z "${VELLORA_EARLIER_BIN:-}" ]]; then
  run
  exit
fi
for round in $(seq "${VELLORA_ROUNDS:-2}"); do
  echo "== round $round, the earlier build ($VELLORA_EARLIER_BIN)"
  VELLORA_BIN=$VELLORA_EARLIER_BIN run
  echo "== round $round, this build ($VELLORA_BIN)"
  run
done
