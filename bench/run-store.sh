#!/usr/bin/env bash
# The bookmark store's benchmarks: data file load and save (1k, 10k, 100k
# Bookmarks), what a save holds the main thread for, grouped sorts, and lookups
# by display title on 10k, on the
# files of make-plist-fixture.py (the ones the codec's figures use).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=$(cd "${1:-$here/../build}" && pwd)
fixtures=$build_dir/plist-fixtures
mkdir -p "$fixtures"
for n in 1000 10000 100000; do
    [ -s "$fixtures/bookmarks-$n.plist" ] ||
        python3 "$here/make-plist-fixture.py" "$n" "$fixtures/bookmarks-$n.plist"
done
VESK_PLIST_FIXTURES=$fixtures exec "$build_dir/bin/vesk_bench" \
    --benchmark_filter='^BM_(DataHandler|SaveMainThreadBlock|SortByGrouped|DeleteEntryByTitle|UpdateItem)'
