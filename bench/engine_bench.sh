#!/usr/bin/env bash
# The engine as users run it: `yarrow train` and `yarrow classify` against bogofilter (when installed)
# as whole processes on the public SpamAssassin corpus, with their ratios (bench/engine_compare.py).
# Usage: bench/engine_bench.sh [BUILD_DIR] [RUNS]   (a release build: build/release)
set -euo pipefail
build=${1:-build/release}
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[ -x "$build/bin/yarrow" ] || { echo "build yarrow in $build first"; exit 1; }
exec python3 "$source_dir/bench/engine_compare.py" "$build" "${2:-5}"
