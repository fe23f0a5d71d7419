#!/usr/bin/env bash
# The merge of two versions of a list of 1k and 10k Bookmarks with 1 % changes
# on each side, then the CPU time an idle Vesk with 10k Bookmarks and its data
# folder watched takes over a window (IDLE_SECONDS, default 60) under Xvfb.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=${1:-$here/../build}
"$build_dir/bin/vesk_bench" --benchmark_filter='^BM_MergeOnePercentEachSide'
if command -v Xvfb >/dev/null && command -v trayer >/dev/null; then
    python3 "$here/idle-cpu.py" --vesk "$build_dir/bin/vesk" --bookmarks 10000 \
        --seconds "${IDLE_SECONDS:-60}"
else
    echo "run-sync.sh: Xvfb or trayer missing: idle CPU not measured" >&2
fi
