#!/usr/bin/env bash
# The tray menu's benchmarks: menu rebuild with 100, 1k and 10k Bookmarks against a
# bare QMenu in the same run; then, when Xvfb and trayer are there, the time from
# start to the tray icon with 10k Bookmarks.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=${1:-$here/../build}
"$build_dir/bin/vesk_menu_bench"
if command -v Xvfb >/dev/null && command -v trayer >/dev/null && command -v xdotool >/dev/null; then
    python3 "$here/tray-start.py" --vesk "$build_dir/bin/vesk" 0 10000
else
    echo "run-menu.sh: Xvfb, trayer or xdotool missing: start-to-tray time not measured" >&2
fi
