#!/usr/bin/env bash
# Installs the packages of package-lock.json beside this script into
# ~/.cache/yarrowspamfilter/node/<digest of the lock file>/ (once per lock file; tests running at the
# same time wait for each other) and prints the node_modules folder.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
digest=$(sha256sum "$here/package-lock.json" | cut -c1-16)
cache="${XDG_CACHE_HOME:-$HOME/.cache}/yarrowspamfilter/node/$digest"
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9
if [ ! -f "$cache/node_modules/.installed" ]; then
  cp "$here/package.json" "$here/package-lock.json" "$cache/"
  (cd "$cache" && npm ci --no-audit --no-fund --loglevel=error >&2)
  touch "$cache/node_modules/.installed"
fi
echo "$cache/node_modules"
