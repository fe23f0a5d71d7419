#!/usr/bin/env bash
# A short fuzz run for the test suite: configures the fuzz build in BUILD_DIR
# with clang++, builds the fuzzer and runs it for SECONDS (default 10).
#
#   tests/fuzz/smoke.sh BUILD_DIR [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=${1:?usage: smoke.sh BUILD_DIR [SECONDS]}
cmake -S "$here/../.." -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DVESK_FUZZ=ON >/dev/null
cmake --build "$build_dir" --parallel 4 --target plist_reader_fuzzer >/dev/null
exec "$here/run-fuzzer.sh" "$build_dir" "${2:-10}"
