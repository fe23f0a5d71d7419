#!/usr/bin/env bash
# A page capture with the shipped scripts against its floor (the same key and
# clipboard steps as bare xdotool and xclip calls), in one run against one real
# browser window under Xvfb and openbox: Chromium, then Firefox when it is there.
# Medians of 5, their ratio, and the processes each capture starts (strace).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=$(cd "${1:-$here/../build}" && pwd)
for tool in Xvfb openbox xdotool xclip xprop; do
    if ! command -v "$tool" >/dev/null; then
        echo "run-page-capture.sh: no $tool: the page capture not measured" >&2
        exit 0
    fi
done
python3 - "$here" "$build_dir" <<'PY'
import json, os, re, shutil, subprocess, sys, tempfile, time
here, build = sys.argv[1:3]
sys.path.insert(0, os.path.join(here, "..", "tests", "desktop"))
from capture_desktop import PAGE_TITLE, DesktopSession, install_browser_launchers, serve_page

bench = os.path.join(build, "bin", "vesk_page_capture_bench")
browsers = [("Chromium", "chromium", r"^Chromium$"), ("Firefox", "firefox-esr", r"^firefox")]

def processes(desk, env):
    """Processes one capture starts (its three scripts and all they run), counted as the
    forks strace sees in the benchmark less its own two xclip runs."""
    if not shutil.which("strace"):
        return None
    trace = os.path.join(desk.dir, "trace")
    tracer = subprocess.Popen(["strace", "-f", "-e", "trace=clone,clone3,fork,vfork", "-o", trace,
                               bench], env=dict(env, VESK_BENCH_ONE_CAPTURE="1"),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # strace follows the selections' servers the capture leaves behind: once the
    # benchmark has ended, others take both selections and the servers end too.
    def ended():
        lines = open(trace).read().splitlines() if os.path.exists(trace) else []
        first = lines[0].split()[0] if lines else None
        return first and any(l.startswith(first + " ") and "+++ exited" in l for l in lines)
    desk.wait_until(ended, timeout=120, what="the traced capture")
    for selection in ("clipboard", "primary"):
        desk.run(["sh", "-c", "printf x | xclip -i -selection %s >/dev/null 2>&1" % selection])
    try:
        tracer.wait(timeout=30)
    except subprocess.TimeoutExpired:
        tracer.terminate()
        tracer.wait()
    forks = 0
    with open(trace) as f:
        for line in f:
            if "CLONE_THREAD" not in line and re.search(r"(clone3?|v?fork)\(.*= \d+$", line):
                forks += 1
    return forks - 2

for label, command, pattern in browsers:
    if not shutil.which(command):
        print("run-page-capture.sh: no %s" % command, file=sys.stderr)
        continue
    with DesktopSession(window_manager=True, tray=False, dbus=True) as desk:
        install_browser_launchers(desk)
        url = serve_page(desk)
        desk.popen([command, "--new-window", url], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
        wid = desk.wait_for_window(timeout=90, class_=pattern)
        desk.wait_until(lambda: desk.run(["xdotool", "getwindowname", str(wid)],
                                         check=False).stdout.startswith(PAGE_TITLE),
                        timeout=90, what="the page shown")
        desk.run(["xdotool", "windowactivate", "--sync", str(wid)], check=False)
        desk.wait_until(lambda: desk.active_window() == wid, what="the browser in front")
        time.sleep(2)  # the browser's own start-up work done
        env = dict(desk.env, VESK_BENCH_PAGE_URL=url, VESK_BENCH_PAGE_TITLE=PAGE_TITLE)
        out = os.path.join(desk.dir, "bench.json")
        subprocess.run([bench, "--benchmark_out=" + out, "--benchmark_out_format=json",
                        "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"],
                       env=env, check=True)
        runs = {b["run_name"].split("/min_time")[0]: b for b in json.load(open(out))["benchmarks"]
                if b.get("aggregate_name") == "median"}
        errors = [b for b in json.load(open(out))["benchmarks"] if b.get("error_occurred")]
        if errors:
            sys.exit("run-page-capture.sh: %s: %s" % (label, errors[0].get("error_message")))
        capture = runs["BM_PageCaptureShippedScripts/10000"]["real_time"]
        floor = runs["BM_PageCaptureFloorBareXdotoolXclip"]["real_time"]
        print("%s: page capture with the shipped scripts at 10k %.1f ms; its floor, bare "
              "xdotool/xclip %.1f ms; ratio %.2f" % (label, capture, floor, capture / floor))
        forks = processes(desk, env)
        if forks is not None:
            print("%s: processes one capture starts: %d" % (label, forks))
PY
