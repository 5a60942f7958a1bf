#!/usr/bin/env bash
# Runs one browser test or benchmark script: run.sh SCRIPT.mjs ARGS...
# Finds Debian's chromium, installs playwright-core from the lock file beside this script into the
# user's cache (never into the tree), and runs the script with node. Skips (77) when chromium, node or
# the npm package cannot be had.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

chromium=${YARROW_CHROMIUM:-$(command -v chromium || true)}
if [ -z "$chromium" ]; then
  echo "SKIP: chromium is not installed (scripts/install-deps installs it)"
  exit 77
fi
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "SKIP: node and npm are not installed"
  exit 77
fi
if ! modules=$("$here/install-modules.sh"); then
  echo "SKIP: playwright-core could not be installed from npm"
  exit 77
fi
YARROW_NODE_MODULES="$modules" YARROW_CHROMIUM="$chromium" exec node "$@"
