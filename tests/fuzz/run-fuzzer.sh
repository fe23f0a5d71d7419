#!/usr/bin/env bash
# Fuzzes the plist reader for SECONDS (default 60), seeded from a copy of the
# public samples in tests/data/plist-corpus, from tests/fuzz/seeds and, when it
# is there, from a fuller corpus in VESK_SHARED_DIR/plist-corpus (default: the
# folder shared/ beside the checkout). Inputs it finds are kept in
# BUILD_DIR/fuzz/corpus, crashes in BUILD_DIR/fuzz/artifacts.
#
#   tests/fuzz/run-fuzzer.sh BUILD_DIR [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=$(cd "${1:?usage: run-fuzzer.sh BUILD_DIR [SECONDS]}" && pwd)
seconds=${2:-60}
shared=${VESK_SHARED_DIR:-$here/../../../shared}
fuzzer=$build_dir/bin/plist_reader_fuzzer
work=$build_dir/fuzz
mkdir -p "$work/corpus" "$work/seeds" "$work/artifacts"

# Samples above the length limit would only be cut short; names are hashes,
# since several folders hold files of the same name. seeds/ adds data files
# (arrays of records), which none of the public samples is.
sources=("$here/../data/plist-corpus" "$here/seeds")
[[ -d $shared/plist-corpus ]] && sources+=("$shared/plist-corpus")
find "${sources[@]}" -type f -size -64k -print0 |
    while IFS= read -r -d '' f; do
        cp "$f" "$work/seeds/$(sha1sum "$f" | cut -c1-40)"
    done

# Tight memory limits: a small input that expands (shared references in a
# binary file, say) must show up as a crash, not pass slowly. ASan's
# quarantine of freed memory would fill most of them by itself.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=32}
exec "$fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=256 \
    -malloc_limit_mb=64 -dict="$here/plist.dict" -artifact_prefix="$work/artifacts/" \
    -print_final_stats=1 "$work/corpus" "$work/seeds"
