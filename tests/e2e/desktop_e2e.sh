#!/usr/bin/env bash
# End-to-end test of the application on a desktop: the real yarrowspamfilter under Xvfb with a private
# session bus and a tray host of the test's own (tray_host.py). The icon registers with its tooltip, its
# menu (read over com.canonical.dbusmenu, as a panel reads it) holds the entries in order, a restarted
# tray host gets the icon back, and the menu's Shutdown ends the application cleanly. Without a tray
# host, and with Control+Shift+Alt+A held by another client (grab_key.py), start-up goes on: the
# show-window hotkey is the next letter and the message about the missing tray names it, once.
# Usage: desktop_e2e.sh APPLICATION YARROW SOURCE_DIR
set -euo pipefail
app=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/checks.sh"
# Debian's python3 with its GObject bindings (a python3 earlier in PATH may lack them).
py=/usr/bin/python3

for tool in xvfb-run dbus-run-session gdbus xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
"$py" -c 'import gi' 2>/dev/null || { echo "SKIP: python3-gi is not installed"; exit 77; }
if [ -z "${YARROW_DESKTOP_SESSION:-}" ]; then
  exec env YARROW_DESKTOP_SESSION=1 xvfb-run -a dbus-run-session -- bash "$0" "$@"
fi
# GTK keeps memory for the life of the process.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" NO_AT_BRIDGE=1

tmp=$(mktemp -d /tmp/yarrow-desktop-e2e.XXXXXX)
app_pid= host_pid= grab_pid=
cleanup() {
  local pid
  for pid in $app_pid $host_pid $grab_pid; do
    kill -KILL "$pid" 2>/dev/null || true
  done
  rm -rf "$tmp"
}
trap cleanup EXIT

export XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config XDG_RUNTIME_DIR=$tmp/run XDG_STATE_HOME=$tmp/state
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
YARROW_PROXY_PORT=$("$py" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export YARROW_PROXY_PORT
sockets="$XDG_RUNTIME_DIR/yarrowspamfilter"

wait_for() {  # SECONDS COMMAND...
  local limit=$(($1 * 10)) i; shift
  for ((i = 0; i < limit; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
# The application starts as at login (-minimized): a first start that shows its window waits at the
# welcome box for the browser, and the tray and hotkeys are what this test is about. Any window it
# opens goes to a browser that only notes the address.
printf '#!/bin/sh\necho "$1" >> "%s/browser.log"\n' "$tmp" > "$tmp/browser" && chmod +x "$tmp/browser"
export BROWSER="$tmp/browser"
start_app() {  # LOG
  "$app" -minimized >"$1" 2>&1 &
  app_pid=$!
  wait_for 30 compgen -G "$sockets/*.sock" >/dev/null || { echo "the application did not start:"; cat "$1"; return 1; }
}
start_host() {  # LOG
  "$py" "$here/tray_host.py" >"$1" &
  host_pid=$!
  wait_for 10 grep -q '^ready' "$1"
}
stop_host() { kill -TERM "$host_pid"; wait "$host_pid" || true; host_pid=; }
registered() { grep -q '^registered' "$1"; }
# The value of a GVariant in gdbus's text form, printed by a Python expression over `v`.
variant() {  # EXPRESSION TEXT
  "$py" -c 'import sys; from gi.repository import GLib; v = GLib.Variant.parse(None, sys.argv[2]).unpack(); print(eval(sys.argv[1]))' "$1" "$2"
}

# ---- with a tray host --------------------------------------------------------------------------
start_host "$tmp/host1.log"
start_app "$tmp/run1.log"
if wait_for 20 registered "$tmp/host1.log"; then
  pass "the icon registers with the tray host"
else
  fail "the icon did not register: $(cat "$tmp/run1.log")"
fi
read -r _ bus item < <(grep '^registered' "$tmp/host1.log" | tail -1)
property() { gdbus call --session -d "$bus" -o "$item" -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem "$1"; }
expect "the tooltip" "Click to open Yarrow Spam Filter." "$(variant 'v[0]' "$(property Title)")"
menu=$(variant 'v[0]' "$(property Menu)")
layout() { gdbus call --session -d "$bus" -o "$menu" -m com.canonical.dbusmenu.GetLayout 0 1 '[]'; }
labels=$(variant '"|".join("-" if c[1].get("type") == "separator" else c[1].get("label", "") for c in v[1][2])' "$(layout)")
expect "the menu holds the entries in order" \
  "Open Yarrow Spam Filter|-|Training Arena...|Training Folder...|-|I like it|Manual|-|Shutdown" "$labels"

# The panel restarts: the icon comes back.
stop_host
start_host "$tmp/host2.log"
wait_for 20 registered "$tmp/host2.log" && pass "a restarted tray host gets the icon again" ||
  fail "the icon did not come back to a restarted tray host"
read -r _ bus item < <(grep '^registered' "$tmp/host2.log" | tail -1)
menu=$(variant 'v[0]' "$(property Menu)")

shutdown_id=$(variant '[c[0] for c in v[1][2] if c[1].get("label") == "Shutdown"][0]' "$(layout)")
gdbus call --session -d "$bus" -o "$menu" -m com.canonical.dbusmenu.Event "$shutdown_id" clicked '<0>' 0 >/dev/null 2>&1 || true  # it may end before it answers
status=0
if wait_for 20 bash -c "! kill -0 $app_pid 2>/dev/null"; then
  wait "$app_pid" || status=$?
  expect "the menu's Shutdown ends the application cleanly" 0 "$status"
else
  fail "the menu's Shutdown did not end the application"
fi
app_pid=
compgen -G "$sockets/*.sock" >/dev/null && fail "the delivery socket was left behind" ||
  pass "the delivery socket is gone after Shutdown"
stop_host

# ---- without a tray host, a hotkey held by another program --------------------------------------
coproc GRAB { "$py" "$here/grab_key.py" a; }
grab_pid=$GRAB_PID
read -r grabbed <&"${GRAB[0]}"
expect "another client holds Control+Shift+Alt+A" grabbed "$grabbed"
start_app "$tmp/run2.log"
pass "start-up goes on without a tray host and with the first hotkey taken"
wait_for 10 grep -q "CONTROL + SHIFT + ALT + B" "$tmp/run2.log" &&
  pass "the message about the missing tray names the next free hotkey" ||
  fail "no message naming CONTROL + SHIFT + ALT + B: $(cat "$tmp/run2.log")"
grep -q "There is no tray host in this session" "$tmp/run2.log" &&
  pass "the message says why there is no icon" || fail "the message does not say why there is no icon"
kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=
expect "SIGTERM ends the application cleanly" 0 "$status"
kill "$grab_pid" 2>/dev/null || true

# The missing tray host is told once: the next start says nothing about it.
start_app "$tmp/run3.log"
kill -TERM "$app_pid"
wait "$app_pid" || true
app_pid=
grep -q "You will not be able to launch" "$tmp/run3.log" &&
  fail "the missing tray host was told again: $(cat "$tmp/run3.log")" || pass "the missing tray host is told only once"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all desktop checks passed"
