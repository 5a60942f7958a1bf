#!/usr/bin/env bash
# End-to-end test of the application on a desktop: the real yarrowspamfilter under Xvfb with a private
# session bus and a tray host of the test's own (tray_host.py). The icon registers with its tooltip, its
# menu (read over com.canonical.dbusmenu, as a panel reads it) holds the entries in order, a restarted
# tray host gets the icon back, and the menu's Shutdown ends the application cleanly. Without a tray
# host, and with Control+Shift+Alt+A held by another client (grab_key.py), start-up goes on: the
# show-window hotkey is the next letter and the message about the missing tray names it, once.
# `yarrow open` shows the window of the running application, and says when none runs.
# The hotkeys: Control+Shift+Alt+letter shows the window (a browser that only notes the address tells),
# the Training Arena hotkey asks for the Training Arena, one held by another client is reported with the
# reason and start-up goes on; the "Setup hotkeys" window in Chromium (browser/hotkey_e2e.mjs). Then a
# Wayland session: both hotkeys are bound through a GlobalShortcuts portal of the test's own
# (shortcuts_portal.py) and its Activated signal works them; without a portal the report says why and
# what to use instead.
# Usage: desktop_e2e.sh APPLICATION YARROW SOURCE_DIR
set -euo pipefail
app=$1
yarrow=$2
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
app_pid= host_pid= grab_pid= portal_pid=
cleanup() {
  local pid
  for pid in $app_pid $host_pid $grab_pid $portal_pid; do
    kill -KILL "$pid" 2>/dev/null || true
  done
  rm -rf "$tmp"
}
trap cleanup EXIT

# The X11 session of Xvfb, whatever session runs the test; the portal part below plays a Wayland one.
unset WAYLAND_DISPLAY
export XDG_SESSION_TYPE=x11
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
start_app() {  # LOG [ENV...]
  local log=$1; shift
  env "$@" "$app" -minimized >"$log" 2>&1 &
  app_pid=$!
  wait_for 30 compgen -G "$sockets/*.sock" >/dev/null || { echo "the application did not start:"; cat "$log"; return 1; }
}
stop_app() {  # ends it with SIGTERM; its exit status in $status
  kill -TERM "$app_pid"
  status=0
  wait "$app_pid" || status=$?
  app_pid=
}
opened() { [ -f "$tmp/browser.log" ] && wc -l <"$tmp/browser.log" || echo 0; }
user_config="$XDG_DATA_HOME/brindlehq/Yarrow Spam Filter 3.00/system/defaultuserconfig.cfg"
set_config() {  # KEY VALUE: the user configuration's key, while the application is not running
  sed -i "s|<$1>[^<]*</$1>|<$1>$2</$1>|" "$user_config"
}
# The Training Arena, asked for without a page gesture, opens as a new tab through the browser: the
# browser is handed the 0600 forwarding page, which leads to the Training Arena's address.
training_arena_asked() {
  local page
  page=$(tail -n 1 "$tmp/browser.log" 2>/dev/null) || return 1
  grep -q "/trainingarena.html" "${page#file://}" 2>/dev/null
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
rm -f "$tmp/browser.log"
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
before=$(opened)
xdotool key ctrl+shift+alt+b
wait_for 10 bash -c "[ \$(wc -l <'$tmp/browser.log' 2>/dev/null || echo 0) -gt $before ]" &&
  pass "Control+Shift+Alt+B shows the window (the browser is started)" ||
  fail "Control+Shift+Alt+B did not show the window"
stop_app
expect "SIGTERM ends the application cleanly" 0 "$status"
kill "$grab_pid" 2>/dev/null || true

# The missing tray host is told once: the next start says nothing about it.
start_app "$tmp/run3.log"
kill -TERM "$app_pid"
wait "$app_pid" || true
app_pid=
grep -q "You will not be able to launch" "$tmp/run3.log" &&
  fail "the missing tray host was told again: $(cat "$tmp/run3.log")" || pass "the missing tray host is told only once"

# ---- yarrow open: the command-line way to the window (a desktop shortcut runs it) -----------------
rm -f "$tmp/browser.log"
start_app "$tmp/open.log"
wait_for 10 test -f "$sockets/page-address" || fail "no address file: $(cat "$tmp/open.log")"
before=$(opened)
"$yarrow" open 2>"$tmp/open.err" && wait_for 10 bash -c "[ \$(wc -l <'$tmp/browser.log' 2>/dev/null || echo 0) -gt $before ]" &&
  pass "yarrow open shows the window of the running application" ||
  fail "yarrow open did not show the window: $(cat "$tmp/open.err")"
stop_app
status=0
"$yarrow" open 2>"$tmp/open.err" || status=$?
[ "$status" -eq 2 ] && grep -q "is not running" "$tmp/open.err" &&
  pass "yarrow open without the application says it is not running (status 2)" ||
  fail "yarrow open without the application: status $status, $(cat "$tmp/open.err")"

# ---- the Training Arena hotkey (Control+Alt+Y, the configuration's default) ---------------------
set_config HotKeyOpenTAEnabled 1
rm -f "$tmp/browser.log"
start_app "$tmp/run4.log"
before=$(opened)
# The hotkeys are registered a moment after the delivery socket is served: pressed until it answers.
press_for_training_arena() { xdotool key ctrl+alt+y; sleep 0.4; training_arena_asked "$tmp/run4.log"; }
wait_for 10 press_for_training_arena &&
  pass "Control+Alt+Y asks for the Training Arena" || fail "Control+Alt+Y did not reach the Training Arena: $(cat "$tmp/run4.log")"
[ "$(opened)" -eq $((before + 1)) ] && pass "the Training Arena hotkey opens one tab, not the main window" ||
  fail "the Training Arena hotkey showed the main window"
stop_app

# Held by another client: registering fails with the reason, and start-up goes on.
coproc GRAB { "$py" "$here/grab_key.py" y control+alt; }
grab_pid=$GRAB_PID
read -r grabbed <&"${GRAB[0]}"
expect "another client holds Control+Alt+Y" grabbed "$grabbed"
start_app "$tmp/run5.log"
pass "start-up goes on with the Training Arena hotkey taken"
wait_for 10 grep -q "Could not register the training arena hotkey. Reason:" "$tmp/run5.log" &&
  pass "the failed Training Arena hotkey is reported" || fail "no report of the taken hotkey: $(cat "$tmp/run5.log")"
grep -qF "Failed to register hotkey using 'RegisterHotKey'" "$tmp/run5.log" &&
  grep -q "already taken by another program" "$tmp/run5.log" &&
  pass "the report gives the registration's text and why" || fail "the report lacks the registration's text: $(cat "$tmp/run5.log")"
stop_app
expect "the application ends cleanly after a failed hotkey" 0 "$status"
kill "$grab_pid" 2>/dev/null || true
grab_pid=

# ---- the hotkey window in a real browser --------------------------------------------------------
set +e
bash "$here/browser/run.sh" "$here/browser/hotkey_e2e.mjs" "$app" >"$tmp/hotkey-browser.log" 2>&1
browser_status=$?
set -e
cat "$tmp/hotkey-browser.log"
case $browser_status in
  0) pass "the hotkey window in Chromium: keys shown, OK saves and registers" ;;
  77) echo "SKIP: the hotkey window's browser check (no chromium or playwright-core)" ;;
  *) fail "the hotkey window's browser check failed" ;;
esac

# ---- a Wayland session: the hotkeys come from the desktop's GlobalShortcuts portal --------------
wayland=(-u DISPLAY XDG_SESSION_TYPE=wayland)
coproc PORTAL { exec "$py" "$here/shortcuts_portal.py" >"$tmp/portal.log" 2>&1; }
portal_pid=$PORTAL_PID
wait_for 10 grep -q '^ready' "$tmp/portal.log" && pass "the test's GlobalShortcuts portal is on the bus" ||
  fail "the test's portal did not start: $(cat "$tmp/portal.log")"
rm -f "$tmp/browser.log"
start_app "$tmp/run6.log" "${wayland[@]}"
bound() { grep -q "^bound .* $1 $2\$" "$tmp/portal.log"; }
wait_for 10 bound yarrow-hotkey-0 CTRL+SHIFT+ALT+a &&
  pass "the show-window hotkey is bound through the portal as Control+Shift+Alt+A" ||
  fail "the show-window hotkey was not bound: $(cat "$tmp/portal.log")"
wait_for 10 bound yarrow-hotkey-1 CTRL+ALT+y &&
  pass "the Training Arena hotkey is bound through the portal as Control+Alt+Y" ||
  fail "the Training Arena hotkey was not bound: $(cat "$tmp/portal.log")"
before=$(opened)
echo "activate yarrow-hotkey-0" >&"${PORTAL[1]}"
wait_for 10 bash -c "[ \$(wc -l <'$tmp/browser.log' 2>/dev/null || echo 0) -gt $before ]" &&
  pass "the portal's Activated shows the window" || fail "the portal's Activated did not show the window"
echo "activate yarrow-hotkey-1" >&"${PORTAL[1]}"
wait_for 10 training_arena_asked "$tmp/run6.log" &&
  pass "the portal's Training Arena shortcut asks for the Training Arena" ||
  fail "the portal's Training Arena shortcut did nothing: $(cat "$tmp/run6.log")"
stop_app
expect "the application ends cleanly in a Wayland session" 0 "$status"
wait_for 10 bash -c "[ \$(grep -c '^closed' '$tmp/portal.log') -ge 2 ]" &&
  pass "both portal sessions are closed at the end" || fail "the portal sessions were not closed: $(cat "$tmp/portal.log")"
kill -TERM "$portal_pid" 2>/dev/null || true
wait "$portal_pid" 2>/dev/null || true
portal_pid=

# A portal whose user cancels every binding: the report says so, and no session is left open.
coproc PORTAL { exec "$py" "$here/shortcuts_portal.py" --refuse >"$tmp/portal2.log" 2>&1; }
portal_pid=$PORTAL_PID
wait_for 10 grep -q '^ready' "$tmp/portal2.log" || fail "the refusing portal did not start"
start_app "$tmp/run8.log" "${wayland[@]}"
pass "start-up goes on when the desktop grants no shortcut"
wait_for 10 grep -q "Could not register the training arena hotkey. Reason:" "$tmp/run8.log" &&
  grep -q "The desktop did not grant the shortcut: BindShortcuts was cancelled by the user." "$tmp/run8.log" &&
  pass "a refused shortcut is reported with the reason" || fail "no report of the refusal: $(cat "$tmp/run8.log")"
stop_app
created=$(grep -c '^created' "$tmp/portal2.log" || true)
closed=$(grep -c '^closed' "$tmp/portal2.log" || true)
[ "$created" -ge 27 ] && [ "$created" -eq "$closed" ] &&
  pass "every refused session is closed ($closed of $created)" || fail "sessions left open: $closed of $created closed"
kill -TERM "$portal_pid" 2>/dev/null || true
wait "$portal_pid" 2>/dev/null || true
portal_pid=

# Without a portal: registering fails and says what to use instead; start-up goes on.
start_app "$tmp/run7.log" "${wayland[@]}"
pass "start-up goes on in a Wayland session without a portal"
wait_for 10 grep -q "Could not register the training arena hotkey. Reason:" "$tmp/run7.log" &&
  grep -q "no GlobalShortcuts portal" "$tmp/run7.log" && grep -q "yarrow open" "$tmp/run7.log" &&
  pass "the report says why and names the tray menu and \"yarrow open\"" ||
  fail "no plain report without a portal: $(cat "$tmp/run7.log")"
stop_app
expect "the application ends cleanly without a portal" 0 "$status"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all desktop checks passed"
