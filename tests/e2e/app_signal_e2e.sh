#!/usr/bin/env bash
# SIGTERM at varied moments of the application's start-up: from before main to a running main window,
# first runs (folders created, files copied) and later ones. Whenever it comes, the application must
# end, promptly and cleanly: exit status 0 (or killed by the signal before main, when nothing has
# started), no delivery socket left behind, and the next start works.
# Usage: app_signal_e2e.sh APPLICATION
set -euo pipefail
app=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/checks.sh"

tmp=$(mktemp -d /tmp/yarrow-signal-e2e.XXXXXX)
app_pid=
cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
    kill -KILL "$app_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

YARROW_PROXY_PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export YARROW_PROXY_PORT

# Each delay twice: on a fresh user folder (the first run's longer start-up) and on one that exists.
run=0
for delay in 0 0.002 0.005 0.01 0.02 0.04 0.08 0.15 0.3 0.6 1.2 2.5; do
  for fresh in yes no; do
    run=$((run + 1))
    home=$tmp/home-$delay
    [ "$fresh" = yes ] && rm -rf "$home"
    export XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run-$run \
      XDG_STATE_HOME=$home/state
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    "$app" >"$tmp/log" 2>&1 &
    app_pid=$!
    sleep "$delay"
    kill -TERM "$app_pid"
    ended=no
    for _ in $(seq 1 300); do
      if ! kill -0 "$app_pid" 2>/dev/null; then ended=yes; break; fi
      sleep 0.1
    done
    if [ "$ended" = no ]; then
      fail "SIGTERM after ${delay}s (fresh: $fresh) did not end the application within 30 s"
      sed 's/^/    /' "$tmp/log"
      kill -KILL "$app_pid" 2>/dev/null || true
      wait "$app_pid" 2>/dev/null || true
      app_pid=
      continue
    fi
    status=0
    wait "$app_pid" || status=$?
    app_pid=
    # Killed by the signal (143) is right only before main, where nothing has started: neither the
    # runtime folder (new for every run) nor, on a fresh user folder, the user's data may exist yet.
    killed_early=no
    if [ "$status" = 143 ] && [ ! -e "$XDG_RUNTIME_DIR/yarrowspamfilter" ] &&
      { [ "$fresh" = no ] || [ ! -e "$XDG_DATA_HOME/brindlehq" ]; }; then
      killed_early=yes
    fi
    if [ "$status" != 0 ] && { [ "$status" != 143 ] || [ "$killed_early" = no ]; }; then
      fail "SIGTERM after ${delay}s (fresh: $fresh): exit status $status"
      sed 's/^/    /' "$tmp/log"
    elif compgen -G "$XDG_RUNTIME_DIR/yarrowspamfilter/*.sock" >/dev/null; then
      fail "SIGTERM after ${delay}s (fresh: $fresh) left a delivery socket behind"
    else
      pass "SIGTERM after ${delay}s (fresh: $fresh) ended the application (status $status)"
    fi
  done
done

# The last run's folders start normally afterwards and answer a second SIGTERM-free check.
"$app" >"$tmp/log" 2>&1 &
app_pid=$!
for _ in $(seq 1 300); do
  compgen -G "$XDG_RUNTIME_DIR/yarrowspamfilter/*.sock" >/dev/null && break
  sleep 0.1
done
kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=
expect "a start after all those ends with SIGTERM from its main window" 0 "$status"

echo "$((run + 1 - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
