#!/usr/bin/env bash
# The HTML host in a real headless Chromium: median click round trip (a click on the page, the
# window's handler in the program, the changed text back in the page) and the first paint after the
# address is opened. Run by scripts/run-benches with the build folder.
set -euo pipefail
build=${1:-build/release}
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
status=0
bash "$source_dir/tests/e2e/browser/run.sh" "$source_dir/bench/pages_bench.mjs" \
  "$build/tests/e2e/yarrow_page_test_host" || status=$?
if [ "$status" = 77 ]; then
  echo "pages_bench skipped (no chromium or playwright-core)"
  exit 0
fi
exit "$status"
