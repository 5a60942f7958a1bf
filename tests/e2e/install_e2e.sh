#!/usr/bin/env bash
# The installed program: `cmake --install` of the build into a temporary DESTDIR (prefix /usr), then
# the installed application started through its bin/ link with fresh XDG folders: it starts, its proxy
# listens, its autostart entry points at the installed program; the desktop entry passes
# desktop-file-validate, and the icon and man pages are where desktops and man look.
# Usage: install_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/checks.sh"
command -v desktop-file-validate >/dev/null || { echo "SKIP: desktop-file-validate is not installed"; exit 77; }

tmp=$(mktemp -d /tmp/yarrow-install-e2e.XXXXXX)
app_pid=
cleanup() {
  [ -z "$app_pid" ] || kill -KILL "$app_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

root=$tmp/root
DESTDIR=$root cmake --install "$build" --prefix /usr >"$tmp/install.log"
program=$root/usr/lib/yarrowspamfilter
for f in yarrowspamfilter yarrow filter.so yarrow-run yarrow-hook.so system/config.cfg system/defaultuserconfig.cfg system/emailprograms.dat \
         system/icons/yarrowspamfilter.svg; do
  [ -e "$program/$f" ] && pass "installed $f" || fail "missing $program/$f"
done
expect "bin/yarrowspamfilter links into the program folder" "../lib/yarrowspamfilter/yarrowspamfilter" \
  "$(readlink "$root/usr/bin/yarrowspamfilter")"
expect "bin/yarrow links into the program folder" "../lib/yarrowspamfilter/yarrow" "$(readlink "$root/usr/bin/yarrow")"
expect "bin/yarrow-run finds the hook in the program folder" "$program/yarrow-hook.so" \
  "$("$root/usr/bin/yarrow-run" sh -c 'echo "$LD_PRELOAD"' 2>/dev/null)"
desktop=$root/usr/share/applications/yarrowspamfilter.desktop
desktop-file-validate "$desktop" && pass "the desktop entry is valid" || fail "desktop-file-validate: $desktop"
for f in scalable/apps/yarrowspamfilter.svg 48x48/apps/yarrowspamfilter.png 256x256/apps/yarrowspamfilter.png; do
  [ -f "$root/usr/share/icons/hicolor/$f" ] && pass "icon $f" || fail "missing icon $f"
done
for page in yarrow yarrowspamfilter; do
  man_page=$root/usr/share/man/man1/$page.1.gz
  gzip -dc "$man_page" | grep -qi "^\.TH $page 1" && pass "the man page of $page" || fail "no man page at $man_page"
done

# ---- the installed program runs -----------------------------------------------------------------
unset DISPLAY WAYLAND_DISPLAY
export XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config XDG_RUNTIME_DIR=$tmp/run XDG_STATE_HOME=$tmp/state
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export YARROW_PROXY_PORT=$port
"$root/usr/bin/yarrowspamfilter" >"$tmp/run.log" 2>&1 &
app_pid=$!
listening() { python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1).close()' "$port" 2>/dev/null; }
for _ in $(seq 1 300); do
  listening && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
listening && pass "the installed application's proxy listens on port $port" ||
  fail "the installed application's proxy does not listen: $(cat "$tmp/run.log")"
autostart=$(ls "$XDG_CONFIG_HOME"/autostart/*.desktop 2>/dev/null | head -1 || true)
if [ -n "$autostart" ]; then
  grep -qx "Exec=\"$program/yarrowspamfilter\" -minimized" "$autostart" &&
    pass "the autostart entry starts the installed program minimized" ||
    fail "the autostart entry: $(grep '^Exec' "$autostart")"
  desktop-file-validate "$autostart" && pass "the autostart entry is valid" || fail "desktop-file-validate: $autostart"
fi
kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=
expect "the installed application ends cleanly" 0 "$status"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all install checks passed"
