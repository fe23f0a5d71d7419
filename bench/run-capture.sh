#!/usr/bin/env bash
# The capture benchmark: a capture from the menu with 10k Bookmarks, its three
# script runs alone and the menu rebuild alone, in one run; then the capture's
# own cost (capture minus its scripts) as a ratio to the rebuild; and fifty files
# captured at 1k and at 100k, with their scripts alone; medians of 5.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=${1:-$here/../build}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build_dir/bin/vesk_capture_bench" --benchmark_out="$out" --benchmark_out_format=json \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
python3 - "$out" <<'PY'
import json, sys
runs = {b["run_name"].split("/min_time")[0].split("_", 1)[1]: b["real_time"]
        for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("aggregate_name") == "median"}
capture, scripts, rebuild = (runs["CaptureFromMenu/10000"], runs["CaptureScriptsAlone"],
                             runs["MenuRebuildAlone/10000"])
own = capture - scripts
print("capture %.2f ms, its scripts %.2f ms, own share %.2f ms; rebuild alone %.2f ms"
      % (capture, scripts, own, rebuild))
print("capture's own cost / menu rebuild = %.2f" % (own / rebuild))
small, large = runs["Capture50Files/1000"], runs["Capture50Files/100000"]
print("fifty files captured: 1k %.2f ms, 100k %.2f ms (their two scripts alone %.2f ms); "
      "100k / 1k = %.2f" % (small, large, runs["Capture50FilesScriptsAlone"], large / small))
PY
