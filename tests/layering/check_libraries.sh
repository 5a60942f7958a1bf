#!/usr/bin/env bash
# The yarrow command maps no library of the page server or the desktop (docs/build.md). A call from
# src/tools/ into HtmlHost, PageServer or PageProtocol brings libsoup and json-glib back, and with them
# about 1.8 MB and some start-up time in every yarrow run.
# Usage: check_libraries.sh YARROW
set -euo pipefail
needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
grep -q '^libglib-2\.0' <<<"$needed" || { echo "FAIL: no libraries read from $1"; exit 1; }
if unwanted=$(grep -E '^lib(soup|json-glib|gtk|gdk|ayatana)' <<<"$needed"); then
  echo "FAIL: yarrow needs" $unwanted "(find the archive member that pulls it in with -Wl,-Map)"
  exit 1
fi
echo "ok: yarrow needs" $needed
