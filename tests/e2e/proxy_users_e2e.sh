#!/usr/bin/env bash
# End-to-end test of two users of one computer, each running the proxy of filter.so in the stand-in
# application: this test's user (root) and "nobody". Both have the same configured port. Checked:
# nobody's proxy, started first, has it, so root's proxy takes the next free port, says so on
# standard error and in its log, and keeps it from run to run (also once the configured port is free
# again); each proxy refuses the other user's e-mail program before reading anything, with a POP3
# error and a line in its log (mpop started as nobody against root's proxy, fetchmail as root against
# nobody's), and serves its own user's. Starting a program as another user needs root: skipped without.
# Usage: proxy_users_e2e.sh TEST_HOST FILTER_SO SOURCE_DIR
set -euo pipefail
host_program=$1 filter=$2 source_dir=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/checks.sh"
if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null || ! other_uid=$(id -u nobody 2>/dev/null); then
  echo "SKIP: starting a program as another user (nobody, with setpriv) needs root"
  exit 77
fi
other_gid=$(id -g nobody)
source "$here/proxy_fixture.sh"

for n in 1 2 3; do
  printf 'From: sender%s@example.com\nSubject: message %s\n\nbody %s\n' "$n" "$n" "$n" > "$maildir/new/$n.fixture:2,"
done
start_servers
logins() { grep -c 'Login: user=<alice>' "$tmp/dovecot-plain.log" 2>/dev/null || true; }

# The other user runs copies of the programs (the build folder may be closed to it) in a home of its own.
mkdir -p "$tmp/bin" && cp "$host_program" "$filter" "$tmp/bin/" && chmod 755 "$tmp/bin" "$tmp/bin"/*
other=$tmp/other
mkdir -p "$other"/{home,config,run,state} && chmod 700 "$other/run" && chown -R "$other_uid:$other_gid" "$other"
as_other() {  # runs a command as nobody with the other user's own folders
  setpriv --reuid="$other_uid" --regid="$other_gid" --clear-groups \
    env -i PATH="$PATH" HOME="$other/home" XDG_CONFIG_HOME="$other/config" XDG_RUNTIME_DIR="$other/run" \
    XDG_STATE_HOME="$other/state" ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} \
    ${UBSAN_OPTIONS:+UBSAN_OPTIONS=$UBSAN_OPTIONS} "$@"
}
port_of() {  # STATE_FILE: the port the proxy wrote there
  sed -n 's/^port = //p' "$1" 2>/dev/null
}

# ---- nobody's proxy has the configured port --------------------------------------------------------------
configured=$(free_port)
mkfifo "$other/commands" && chown "$other_uid" "$other/commands"
as_other env YARROW_PROXY_PORT="$configured" "$tmp/bin/$(basename "$host_program")" "$tmp/bin/$(basename "$filter")" \
  4343 "$other/dllassertions.txt" < "$other/commands" > "$other/host.out" 2> "$other/host.err" &
other_host=$!
pids_to_stop+=("$other_host")
exec 7> "$other/commands"
for _ in $(seq 100); do [ -s "$other/host.out" ] && break; sleep 0.1; done
expect "nobody's proxy starts" "initialized 0" "$(head -n1 "$other/host.out")"
expect "nobody's proxy listens on the configured port" "$configured" \
  "$(port_of "$other/state/yarrowspamfilter/proxy-port")"

# ---- root's proxy takes another port and says so ----------------------------------------------------------
start_host YARROW_PROXY_PORT=$configured
state_file=$HOME/.local/state/yarrowspamfilter/proxy-port
own=$(port_of "$state_file")
if [ -n "$own" ] && [ "$own" != "$configured" ]; then
  pass "root's proxy takes another port ($own) in place of the taken $configured"
else
  fail "root's proxy listens on '$own' (configured: $configured)"
fi
news="the proxy cannot listen on 127.0.0.1 port $configured: Address already in use; so it listens on 127.0.0.1 port $own now. Set your e-mail programs to port $own (kept for the next runs in $state_file)"
grep -qxF "Yarrow Spam Filter: $news." "$tmp/host.err" && pass "standard error says so" \
  || fail "standard error does not say so: $(cat "$tmp/host.err")"
grep -qxF "Interceptor report: $news" "$log" && pass "the log says so" || fail "the log does not say so"
expect "the state file names the process" "$HOST_PID" "$(sed -n 's/^pid = //p' "$state_file")"
answer=$(host guard "$$")
case "$answer" in
  *"incoming server 127.0.0.1, port $own,"*) pass "guardProcess tells the port in use" ;;
  *) fail "guardProcess: $answer" ;;
esac

# ---- each proxy serves its own user and refuses the other ----------------------------------------------
mpop_fetch "$tmp/mpop-own" 127.0.0.1 "$own" "127.0.0.1:$plain_port:alice" >/dev/null
expect "root's mpop fetches through root's proxy" 3 "$(files_in "$tmp/mpop-own" | wc -l)"

mkdir -p "$other/mpop"/{cur,new,tmp} && chown -R "$other_uid:$other_gid" "$other/mpop"
other_mpop() {  # PORT: nobody's mpop through the proxy on PORT; prints its output
  as_other mpop --host=127.0.0.1 --port="$1" --user="127.0.0.1:$plain_port:alice" --passwordeval="echo secret" \
    --tls=off --auth=user --keep=on --received-header=off --uidls-file="$other/mpop.uidls" \
    --delivery="maildir,$other/mpop" -q 2>&1 || true
}
logins_before=$(logins)
output=$(other_mpop "$own")
expect "nobody's mpop gets nothing through root's proxy" 0 "$(files_in "$other/mpop" | wc -l)"
grep -qF "this mail proxy belongs to another user of this computer and serves only that user" <<<"$output" \
  && pass "nobody's mpop is told why" || fail "nobody's mpop output: $output"
grep -qF "Interceptor report: refused a connection from 127.0.0.1 port " "$log" &&
  grep -qF ": it comes from user nobody (uid $other_uid), and this mail proxy serves only user root (uid 0)" "$log" \
  && pass "root's log tells whom it refused" || fail "root's log lacks the refusal"
expect "no session reached the server" "$logins_before" "$(logins)"

output=$(fetchmail_fetch "$tmp/fetchmail-other" "$configured" "127.0.0.1:$plain_port:alice" --verbose)
expect "root's fetchmail gets nothing through nobody's proxy" 0 "$(files_in "$tmp/fetchmail-other" | wc -l)"
grep -qF "this mail proxy belongs to another user of this computer" <<<"$output" \
  && pass "root's fetchmail is told why" || fail "root's fetchmail output: $output"
grep -qF ": it comes from user root (uid 0), and this mail proxy serves only user nobody (uid $other_uid)" \
  "$other/dllassertions.txt" && pass "nobody's log tells whom it refused" || fail "nobody's log lacks the refusal"

other_mpop "$configured" >/dev/null
expect "nobody's mpop fetches through nobody's proxy" 3 "$(files_in "$other/mpop" | wc -l)"

# Programs that only look whether the port answers leave no trace in the log.
for _ in 1 2 3 4 5; do (exec 3<>"/dev/tcp/127.0.0.1/$own") 2>/dev/null || true; done
sleep 0.5
expect "port probes are not logged" 0 "$(grep -c 'cannot be told' "$log" || true)"

# ---- the port is kept from run to run -----------------------------------------------------------------------
restart_host() {
  echo quit >&"$host_in"
  read -r -t 30 _ <&"$host_out" || true
  wait "$HOST_PID" || true
  host_in=""
  start_host YARROW_PROXY_PORT=$configured
}
restart_host
expect "the next run keeps the port" "$own" "$(port_of "$state_file")"
grep -qxF "Yarrow Spam Filter: the mail proxy listens on 127.0.0.1 port $own in place of the configured port $configured, which was taken on an earlier run (kept in $state_file)." "$tmp/host.err" \
  && pass "standard error names the kept port" || fail "standard error: $(cat "$tmp/host.err")"
echo quit >&7
exec 7>&-
wait "$other_host" || true
restart_host
expect "the port is kept once the configured one is free again" "$own" "$(port_of "$state_file")"
expect "the log told of the change once" 1 "$(grep -c "so it listens on 127.0.0.1 port $own now" "$log")"
mpop_fetch "$tmp/mpop-kept" 127.0.0.1 "$own" "127.0.0.1:$plain_port:alice" >/dev/null
expect "root's mpop still fetches on the kept port" 3 "$(files_in "$tmp/mpop-kept" | wc -l)"

echo quit >&"$host_in"
read -r -t 30 bye <&"$host_out" || bye=""
host_status=0
wait "$HOST_PID" || host_status=$?
host_in=""
[ "$bye" = bye ] && [ "$host_status" = 0 ] && pass "the library unloads cleanly" \
  || fail "the host did not end cleanly: '$bye', status $host_status"
expect "nobody's host ended cleanly" bye "$(tail -n1 "$other/host.out")"

if [ "$failures" != 0 ]; then
  echo "--- root's dllassertions.txt"; cat "$log" 2>/dev/null
  echo "--- root's host stderr"; cat "$tmp/host.err"
  echo "--- nobody's dllassertions.txt"; cat "$other/dllassertions.txt" 2>/dev/null
  echo "--- nobody's host stderr"; cat "$other/host.err"
  echo "$failures check(s) failed"
  exit 1
fi
echo "all two-user end-to-end checks passed"
