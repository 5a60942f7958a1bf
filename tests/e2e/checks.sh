# shellcheck shell=bash
# Shared by the end-to-end tests (sourced): the count of failed checks and the lines that report each
# check, and the skip (status 77) when python3 or the corpus is missing.

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
expect() {  # NAME EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then pass "$1"; else fail "$1: expected '$2', got '$3'"; fi
}

# Sets corpus to the corpus folder, fetched into the user's cache on first use (so before a test moves
# HOME); skips the test without python3 or when the corpus cannot be fetched.
corpus_or_skip() {  # SOURCE_DIR
  if ! command -v python3 >/dev/null; then
    echo "SKIP: python3 is not installed"
    exit 77
  fi
  if ! corpus=$("$1/scripts/fetch-corpus"); then
    echo "SKIP: the corpus could not be fetched"
    exit 77
  fi
}
