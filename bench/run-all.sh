#!/usr/bin/env bash
# Runs every benchmark of a Release build tree: BUILD_DIR defaults to ./build.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=${1:-$here/../build}
for script in "$here"/run-*.sh; do
    [ "$script" = "$here/run-all.sh" ] && continue
    "$script" "$build_dir"
done
