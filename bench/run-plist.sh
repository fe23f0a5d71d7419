#!/usr/bin/env bash
# The plist codec against Python's plistlib on the same files, in one run:
# makes 1k/10k/100k bookmark files with make-plist-fixture.py, times
# plistlib's load and dump of each file (file I/O included, the write synced
# to disk as a save is; median of PLIST_BENCH_REPEAT runs, default 3) and the
# C++ benchmarks on the very same files: the data file's load and save
# (reading the file and making the Bookmarks; the tree and the atomic write),
# the codec alone, and the codec's CPU on every thread against libplist's and a
# bare expat parse, on all cores and on one (the work without the threads'
# contention). Fails when loading or saving 100k Bookmarks is not 10x faster
# than plistlib.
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
import json, os, plistlib, statistics, sys, tempfile, time
folder, repeat = sys.argv[1], int(sys.argv[2])
out = {}
for n in (1000, 10000, 100000):
    path = "%s/bookmarks-%d.plist" % (folder, n)
    reads, writes = [], []
    for _ in range(repeat):
        t = time.perf_counter()
        with open(path, "rb") as f:
            obj = plistlib.load(f)
        reads.append(time.perf_counter() - t)
        with tempfile.NamedTemporaryFile(dir=folder) as f:
            t = time.perf_counter()
            plistlib.dump(obj, f, sort_keys=False)
            f.flush()
            os.fsync(f.fileno())
            writes.append(time.perf_counter() - t)
    out[n] = {"read": statistics.median(reads), "write": statistics.median(writes),
              "bytes": os.path.getsize(path)}
    print("plistlib %6d: load %.3f s, dump %.3f s" % (n, out[n]["read"], out[n]["write"]),
          file=sys.stderr)
json.dump(out, sys.stdout)
PY

cpp_json=$fixtures/codec-times.json
VESK_PLIST_FIXTURES=$fixtures "$build_dir/bin/vesk_bench" \
    --benchmark_filter='^BM_(Plist|DataHandler|LibplistFromXml|BareExpatParse)' \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_out="$cpp_json" --benchmark_out_format=json

one_core_json=$fixtures/codec-one-core.json
first_core=$(taskset -pc $$ | sed 's/.*: *//; s/[-,].*//')
VESK_PLIST_FIXTURES=$fixtures taskset -c "$first_core" "$build_dir/bin/vesk_bench" \
    --benchmark_filter='^BM_(PlistReadProcessCpu|LibplistFromXml|BareExpatParse)/(10000|100000)/' \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_out="$one_core_json" --benchmark_out_format=json >/dev/null

python3 - "$python_json" "$cpp_json" "$one_core_json" <<'PY'
import json, sys
py = json.load(open(sys.argv[1]))
def medians(path):
    real, cpu = {}, {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("aggregate_name") == "median":
            name, n = b["run_name"].split("/")[:2]
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
            real[(name, n)] = b["real_time"] * scale
            cpu[(name, n)] = b["cpu_time"] * scale
    return real, cpu
real, cpu = medians(sys.argv[2])
_, one_core = medians(sys.argv[3])
print("\n%-8s %6s %9s %11s %7s %9s %11s %7s %10s" % (
    "records", "MB", "load s", "plistlib s", "ratio", "save s", "plistlib s", "ratio",
    "codec s"))
ok = True
for n in ("1000", "10000", "100000"):
    p = py[n]
    load, save = real[("BM_DataHandlerLoad", n)], real[("BM_DataHandlerSave", n)]
    print("%-8s %6.1f %9.3f %11.3f %6.1fx %9.3f %11.3f %6.1fx %10.3f" % (
        n, p["bytes"] / 1e6, load, p["read"], p["read"] / load, save, p["write"],
        p["write"] / save, real[("BM_PlistRead", n)]))
    if n == "100000":
        ok = p["read"] / load >= 10 and p["write"] / save >= 10
print()
for where, times in (("on every core", cpu), ("on one core", one_core)):
    for n in ("10000", "100000"):
        codec, expat = times[("BM_PlistReadProcessCpu", n)], times[("BM_BareExpatParse", n)]
        line = "CPU of a read at %s %s, every thread: codec %.3f s, bare expat %.3f s " \
               "(%.2fx)" % (n, where, codec, expat, codec / expat)
        if ("BM_LibplistFromXml", n) in times:
            lib = times[("BM_LibplistFromXml", n)]
            line += ", libplist %.3f s; codec / libplist = %.2f" % (lib, codec / lib)
        print(line)
print("\ntarget (100k: load and save at least 10x plistlib): %s" % ("met" if ok else "MISSED"))
sys.exit(0 if ok else 1)
PY
