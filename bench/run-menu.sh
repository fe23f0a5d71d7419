#!/usr/bin/env bash
# The tray menu's benchmarks under Xvfb (real X windows), with the ratios the menu is
# held to worked out from that one run; then, when trayer is there too, the time from
# start to a drawn tray icon with 1k and 100k Bookmarks.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=${1:-$here/../build}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
python3 - "$here" "$build_dir/bin/vesk_menu_bench" "$out" <<'PY'
import json, os, shutil, subprocess, sys
here, bench, out = sys.argv[1:4]
sys.path.insert(0, os.path.join(here, "..", "tests", "desktop"))
from desktop_session import DesktopSession
command = [bench, "--benchmark_out=" + out, "--benchmark_out_format=json"]
if shutil.which("Xvfb"):
    with DesktopSession(window_manager=False, tray=False, dbus=False) as desk:
        code = subprocess.run(command, env=dict(desk.env, QT_QPA_PLATFORM="xcb")).returncode
else:
    print("run-menu.sh: no Xvfb: the menu is measured on Qt's offscreen platform", file=sys.stderr)
    code = subprocess.run(command).returncode
if code:
    sys.exit(code)
runs = {b["name"]: b for b in json.load(open(out))["benchmarks"]}
def ms(name):
    b = next(v for k, v in runs.items() if k.startswith(name + "/"))
    return b["real_time"] * {"ms": 1, "us": 1e-3, "ns": 1e-6, "s": 1e3}[b["time_unit"]]
print()
print("first open to first paint: 1k %.2f ms, 10k %.2f ms, 100k %.2f ms; 100k / 1k = %.2f" % (
    ms("BM_FirstOpenToPaint/1000"), ms("BM_FirstOpenToPaint/10000"),
    ms("BM_FirstOpenToPaint/100000"),
    ms("BM_FirstOpenToPaint/100000") / ms("BM_FirstOpenToPaint/1000")))
print("modifier toggle: 1k %.2f ms, 100k %.2f ms; 100k / 1k = %.2f" % (
    ms("BM_ModifierToggle/1000"), ms("BM_ModifierToggle/100000"),
    ms("BM_ModifierToggle/100000") / ms("BM_ModifierToggle/1000")))
print("scroll one page: 1k %.2f ms, 100k %.2f ms; 100k / 1k = %.2f" % (
    ms("BM_ScrollPage/1000"), ms("BM_ScrollPage/100000"),
    ms("BM_ScrollPage/100000") / ms("BM_ScrollPage/1000")))
rss = next(v for k, v in runs.items() if k.startswith("BM_OpenResidentMemory/100000"))
print("resident memory added by opening at 100k: %.2f MiB" % rss["rss_added_MiB"])
print("a QMenu with one QAction per item, first open to paint: 1k %.1f ms, 10k %.1f ms "
      "(%.1f times the new menu at 10k)" % (
          ms("BM_QMenuFirstOpenToPaint/1000"), ms("BM_QMenuFirstOpenToPaint/10000"),
          ms("BM_QMenuFirstOpenToPaint/10000") / ms("BM_FirstOpenToPaint/10000")))
PY
if command -v Xvfb >/dev/null && command -v trayer >/dev/null && command -v xdotool >/dev/null; then
    python3 "$here/tray-start.py" --vesk "$build_dir/bin/vesk" 1000 100000
else
    echo "run-menu.sh: Xvfb, trayer or xdotool missing: start-to-tray time not measured" >&2
fi
