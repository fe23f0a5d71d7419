#!/usr/bin/env bash
# The tray menu's benchmarks under Xvfb (real X windows), with the ratios the menu is
# held to worked out from that one run: the in-process ones in one process, each BM_Fresh
# one in a process of its own. Then, when trayer is there too, start to a drawn tray icon
# and start to the menu listing its Bookmarks (0, 1k, 100k, on two cores), beside a bare
# expat parse of the same data file on the same cores.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=$(cd "${1:-$here/../build}" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
python3 - "$here" "$build_dir/bin/vesk_menu_bench" "$out" <<'PY'
import glob, json, os, shutil, subprocess, sys
here, bench, out = sys.argv[1:4]
sys.path.insert(0, os.path.join(here, "..", "tests", "desktop"))
from desktop_session import DesktopSession
fresh = ["BM_FreshFirstOpenToPaint/1000", "BM_FreshFirstOpenToPaint/100000",
         "BM_FreshFirstOpenResidentMemory/1000", "BM_FreshFirstOpenResidentMemory/100000",
         "BM_FreshResidentAfterFirstRebuild/100000",
         "BM_FreshBuildAndFirstOpenToPaint/1000", "BM_FreshBuildAndFirstOpenToPaint/10000",
         "BM_FreshQMenuBuildAndFirstOpenToPaint/1000",
         "BM_FreshQMenuBuildAndFirstOpenToPaint/10000"]
runs_of = [("in-process", "-BM_Fresh.*")] + [(name, "^%s(/|$)" % name) for name in fresh]
def run_all(env):
    for i, (label, pattern) in enumerate(runs_of):
        command = [bench, "--benchmark_filter=" + pattern,
                   "--benchmark_out=%s/%02d.json" % (out, i), "--benchmark_out_format=json"]
        if subprocess.run(command, env=env).returncode:
            sys.exit("run-menu.sh: %s failed" % label)
if shutil.which("Xvfb"):
    with DesktopSession(window_manager=False, tray=False, dbus=False) as desk:
        run_all(dict(desk.env, QT_QPA_PLATFORM="xcb"))
else:
    print("run-menu.sh: no Xvfb: the menu is measured on Qt's offscreen platform", file=sys.stderr)
    run_all(dict(os.environ))
# The cold first open at 100k with accessibility off and on, one after the other in one
# session with an AT-SPI bus: only the bridge differs.
a11y_runs = [("a11y-off", "^BM_FreshFirstOpenToPaint/100000/", {}),
             ("a11y-on", "^BM_FreshFirstOpenToPaintAccessible/100000/",
              {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})]
launcher = "/usr/libexec/at-spi-bus-launcher"
if shutil.which("Xvfb") and os.path.exists(launcher):
    with DesktopSession(window_manager=False, tray=False, dbus=True) as desk:
        desk.popen([launcher, "--launch-immediately"], stderr=subprocess.DEVNULL)
        for label, pattern, extra in a11y_runs:
            env = dict(desk.env, QT_QPA_PLATFORM="xcb",
                       VESK_BENCH_ACCESSIBILITY_BUS=desk.env["DBUS_SESSION_BUS_ADDRESS"], **extra)
            command = [bench, "--benchmark_filter=" + pattern,
                       "--benchmark_out=%s/%s.json" % (out, label), "--benchmark_out_format=json"]
            if subprocess.run(command, env=env).returncode:
                sys.exit("run-menu.sh: %s failed" % label)
else:
    print("run-menu.sh: no Xvfb or AT-SPI bus: the open with accessibility on not measured",
          file=sys.stderr)
runs = {}
a11y = {}
for path in sorted(glob.glob(out + "/a11y-*.json")):
    a11y[os.path.basename(path)[:-5]] = json.load(open(path))["benchmarks"][0]
for path in sorted(glob.glob(out + "/[0-9]*.json")):
    for b in json.load(open(path))["benchmarks"]:
        runs[b["name"]] = b
def bench_of(name):
    return next(v for k, v in runs.items() if k == name or k.startswith(name + "/"))
def ms(name):
    b = bench_of(name)
    return b["real_time"] * {"ms": 1, "us": 1e-3, "ns": 1e-6, "s": 1e3}[b["time_unit"]]
def pair(label, name, small="1000", large="100000"):
    a, b = ms("%s/%s" % (name, small)), ms("%s/%s" % (name, large))
    print("%s: %s %.3f ms, %s %.3f ms; ratio %.2f" % (label, small, a, large, b, b / a))
print()
pair("periodic rebuild, nothing changed", "BM_PeriodicRebuildUnchanged")
pair("the layout a tray host fetches for its own menu", "BM_HostLayout")
for n in ("1000", "100000"):
    r, h = ms("BM_PeriodicRebuildUnchanged/" + n), ms("BM_PeriodicRebuildWithHostLayout/" + n)
    print("periodic rebuild at %s: alone %.3f ms, with the tray host's layout fetched after it "
          "%.3f ms; ratio %.2f" % (n, r, h, h / r))
for change in ("capture", "use", "delete"):
    pair("%s, then the rebuild" % change, "BM_ChangeThenRebuild/" + change)
pair("rename in the table, then the rebuild", "BM_TableEditThenRebuild/rename")
pair("count edit in the table, then the rebuild", "BM_TableEditThenRebuild/counter")
pair("periodic rebuild with gone files pruned (the UI's share)",
     "BM_PeriodicRebuildPruningGoneFiles")
pair("first lookup after a load (the indexes made)", "BM_FirstLookupAfterLoad")
s, bare = ms("BM_SortOrderChangeRebuild/100000"), ms("BM_BareTitleSort/100000")
print("sort order changed, the rebuild at 100k %.1f ms; a bare sort of the titles %.1f ms; "
      "ratio %.2f" % (s, bare, s / bare))
s, bare = ms("BM_TableTitleSort/100000"), ms("BM_BareCollatorTitleSort/100000")
print("table title sort at 100k %.1f ms; a bare QCollator sort %.1f ms; ratio %.2f" % (
    s, bare, s / bare))
pair("fresh process, first open to paint", "BM_FreshFirstOpenToPaint")
pair("warm reopen after a rebuild, to paint", "BM_WarmReopenToPaintAfterRebuild")
pair("modifier toggle", "BM_ModifierToggle")
pair("scroll one page", "BM_ScrollPage")
for n in ("1000", "100000"):
    print("fresh process, resident memory the first open adds at %s: %.2f MiB" % (
        n, bench_of("BM_FreshFirstOpenResidentMemory/" + n)["rss_added_MiB"]))
r = bench_of("BM_FreshResidentAfterFirstRebuild/100000")
print("resident memory at 100k: %.1f MiB after the launch, %.1f MiB after the first periodic "
      "rebuild (%+.1f MiB)" % (r["rss_launch_MiB"], r["rss_after_rebuild_MiB"],
                               r["rss_added_MiB"]))
if len(a11y) == 2:
    off, on = a11y["a11y-off"]["real_time"], a11y["a11y-on"]["real_time"]
    print("fresh process, first open to paint at 100k in a session with an AT-SPI bus: "
          "accessibility off %.1f ms, on %.1f ms; ratio %.2f" % (off, on, on / off))
for n in ("1000", "10000"):
    q, v = ms("BM_FreshQMenuBuildAndFirstOpenToPaint/" + n), ms(
        "BM_FreshBuildAndFirstOpenToPaint/" + n)
    print("fresh process, build and first open to paint at %s: QMenu %.1f ms, Vesk %.1f ms; "
          "ratio %.2f" % (n, q, v, q / v))
PY
if command -v Xvfb >/dev/null && command -v trayer >/dev/null && command -v xdotool >/dev/null; then
    expat=()
    [ -x "$build_dir/bin/vesk_bench" ] && expat=(--expat-bench "$build_dir/bin/vesk_bench")
    python3 "$here/tray-start.py" --vesk "$build_dir/bin/vesk" --cpus 0,1 "${expat[@]}" \
        0 1000 100000
else
    echo "run-menu.sh: Xvfb, trayer or xdotool missing: start-to-tray time not measured" >&2
fi
