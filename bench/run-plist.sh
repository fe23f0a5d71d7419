#!/usr/bin/env bash
# The plist codec against Python's plistlib on the same files, in one run:
# makes 1k/10k/100k bookmark files with make-plist-fixture.py, times
# plistlib's loads/dumps on them (median of PLIST_BENCH_REPEAT runs, default
# 3), runs the C++ benchmarks on the very same bytes and prints the ratios.
# Fails when reading or writing 100k bookmarks is not 10x faster than plistlib.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=$(cd "${1:-$here/../build}" && pwd)
repeat=${PLIST_BENCH_REPEAT:-3}
fixtures=$build_dir/plist-fixtures
mkdir -p "$fixtures"
for n in 1000 10000 100000; do
    [ -s "$fixtures/bookmarks-$n.plist" ] ||
        python3 "$here/make-plist-fixture.py" "$n" "$fixtures/bookmarks-$n.plist"
done

python_json=$fixtures/plistlib-times.json
python3 - "$fixtures" "$repeat" >"$python_json" <<'PY'
import json, plistlib, statistics, sys, time
folder, repeat = sys.argv[1], int(sys.argv[2])
out = {}
for n in (1000, 10000, 100000):
    with open("%s/bookmarks-%d.plist" % (folder, n), "rb") as f:
        data = f.read()
    reads, writes = [], []
    for _ in range(repeat):
        t = time.perf_counter(); obj = plistlib.loads(data); reads.append(time.perf_counter() - t)
        t = time.perf_counter(); plistlib.dumps(obj, sort_keys=False); writes.append(time.perf_counter() - t)
    out[n] = {"read": statistics.median(reads), "write": statistics.median(writes), "bytes": len(data)}
    print("plistlib %6d: read %.3f s, write %.3f s" % (n, out[n]["read"], out[n]["write"]), file=sys.stderr)
json.dump(out, sys.stdout)
PY

cpp_json=$fixtures/codec-times.json
VESK_PLIST_FIXTURES=$fixtures "$build_dir/bin/vesk_bench" --benchmark_filter='^BM_Plist' \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_out="$cpp_json" --benchmark_out_format=json

python3 - "$python_json" "$cpp_json" <<'PY'
import json, sys
py = json.load(open(sys.argv[1]))
cpp = {}
for b in json.load(open(sys.argv[2]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        name, n = b["run_name"].split("/")
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        cpp[(name, n)] = b["real_time"] * scale
print("\n%-8s %10s %10s %12s %10s %10s %12s %14s" % ("records", "MB", "read s", "plistlib s", "ratio",
      "write s", "plistlib s", "ratio (build)"))
ok = True
for n in ("1000", "10000", "100000"):
    p = py[n]
    r = cpp[("BM_PlistRead", n)]
    w = cpp[("BM_PlistWrite", n)]
    bw = cpp[("BM_PlistBuildAndWrite", n)]
    print("%-8s %10.1f %10.3f %12.3f %9.1fx %10.3f %12.3f %7.1fx (%.1fx)" % (
        n, p["bytes"] / 1e6, r, p["read"], p["read"] / r, w, p["write"], p["write"] / w,
        p["write"] / bw))
    if n == "100000":
        ok = p["read"] / r >= 10 and p["write"] / bw >= 10
print("\ntarget (100k: read and build+write at least 10x plistlib): %s" % ("met" if ok else "MISSED"))
sys.exit(0 if ok else 1)
PY
