#!/usr/bin/env bash
# A server that keeps sending: for the connection test, the project list, a deletion and a
# download, how long the call takes to end, how it ends, and the program's peak memory.
#   bash bench/server_replies.sh
# VELLORA_BIN runs another executable (an older build, to compare); VELLORA_BENCH_CASES picks
# commands (server_health, cloud_list, cloud_delete, cloud_download); a run stops at
# VELLORA_BENCH_CAP_MB of memory (3000).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/prepare.sh
mkdir -p build/bench
exec "${session[@]}" xvfb-run -a -s "-screen 0 1920x1080x24" node bench/server_replies.mjs
