#!/usr/bin/env bash
# Importing 10k bookmarks from a browser's HTML export and from a Chromium
# Bookmarks file, beside reading the same file alone; a second import of
# the same file (all duplicates) and an HTML export of the 10k.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=$(cd "${1:-$here/../build}" && pwd)
exec "$build_dir/bin/vesk_bench" --benchmark_filter='^BM_(ReadFileAlone|ImportInto|ImportAgain|ExportHtml)'
