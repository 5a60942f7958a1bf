#!/usr/bin/env bash
# End-to-end test of the mail proxy in filter.so: real Dovecot POP3 servers (plain, STLS, implicit TLS
# on a certificate made here), real clients (mpop, fetchmail), real corpus mail, and a stand-in for the
# application that loads filter.so and answers verdicts (spam when a message holds "X-Fixture: spam").
# Usage: proxy_e2e.sh TEST_HOST FILTER_SO SOURCE_DIR
set -euo pipefail
host_program=$1 filter=$2 source_dir=$3

source "$(dirname "${BASH_SOURCE[0]}")/proxy_fixture.sh"
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# ---- mail: a few corpus messages, spam carrying the fixture's marker, and some awkward ones ----------
corpus=$("$source_dir/scripts/fetch-corpus")
for f in $(ls "$corpus"/easy-ham-1/*.txt | head -3) $(ls "$corpus"/hard-ham-1/*.txt | head -1); do
  add_message < "$f"
done
for f in $(ls "$corpus"/spam-1/*.txt | head -3); do
  { printf 'X-Fixture: spam\n'; cat "$f"; } | add_message
done
# Lines that start with dots, a line that is a lone dot, and a body-less message.
printf 'From: dots@example.com\nSubject: dots\n\n.\n..\n.leading dot\n...three\nend\n' | add_message
printf 'X-Fixture: spam\nFrom: short@example.com\nSubject: no body\n\n' | add_message
printf 'X-Fixture: spam\nFrom: tiny@example.com\nSubject: .\n\n.\n' | add_message
# Larger than the proxy's limit in this test: passes unchanged without a verdict.
{ printf 'X-Fixture: spam\nX-Fixture-Large: yes\nSubject: large\n\n'; head -c 300000 /dev/zero | tr '\0' 'y' | fold -w 70; } | add_message
message_count=$(ls "$maildir/new" | wc -l)

start_servers

proxy_port=$(free_port)
start_host YARROW_PROXY_PORT=$proxy_port YARROW_PROXY_CA_FILE=$tmp/ca.pem YARROW_PROXY_IMPLICIT_TLS_PORTS=$tls_port \
  YARROW_PROXY_VERDICT_TIMEOUT_MS=2000 YARROW_PROXY_MAX_MESSAGE_BYTES=200000

# Checks a fetch through the proxy against the same client's direct fetch. mode: marked (spam marked,
# the large message unmarked) or unchanged (nothing marked).
check_fetch() {
  local name=$1 direct=$2 proxied=$3 mode=$4
  local got; got=$(files_in "$proxied" | wc -l)
  if [ "$got" != "$message_count" ]; then fail "$name: $got of $message_count messages arrived"; return; fi
  if [ "$(stored_summary "$direct" | cut -d' ' -f1 | sort)" != "$(stored_summary "$proxied" | cut -d' ' -f1 | sort)" ]; then
    fail "$name: messages differ from the direct fetch"; return
  fi
  local f expected bad=0
  for f in $(files_in "$proxied"); do
    expected=plain
    if [ "$mode" = marked ] && grep -q '^X-Fixture: spam' "$f" && ! grep -q '^X-Fixture-Large' "$f"; then
      expected=marked
    fi
    if marked "$f"; then actual=marked; else actual=plain; fi
    [ "$actual" = "$expected" ] || { bad=1; echo "  $f: $actual, expected $expected"; }
    if [ "$actual" = marked ] && [ "$(grep -c '^X-Yarrow-Classification:' "$f")" != 1 ]; then bad=1; fi
  done
  [ "$bad" = 0 ] && pass "$name" || fail "$name: marks wrong"
}

# Direct fetches from the plain server are the reference: the bytes the server holds, as each client
# stores them.
mpop_fetch "$tmp/direct-mpop" 127.0.0.1 "$plain_port" alice >/dev/null
fetchmail_fetch "$tmp/direct-fetchmail" "$plain_port" alice >/dev/null
[ "$(files_in "$tmp/direct-mpop" | wc -l)" = "$message_count" ] || { echo "direct mpop fetch failed"; mpop_fetch "$tmp/direct-mpop-again" 127.0.0.1 "$plain_port" alice; exit 1; }
[ "$(files_in "$tmp/direct-fetchmail" | wc -l)" = "$message_count" ] || { echo "direct fetchmail fetch failed"; exit 1; }

# ---- fetching through the proxy -----------------------------------------------------------------------
mpop_fetch "$tmp/mpop-plain" 127.0.0.1 "$proxy_port" "127.0.0.1:$plain_port:alice" >/dev/null
check_fetch "mpop through the proxy, plain server" "$tmp/direct-mpop" "$tmp/mpop-plain" marked
mpop_fetch "$tmp/mpop-stls" 127.0.0.1 "$proxy_port" "localhost:$stls_port:alice" >/dev/null
check_fetch "mpop through the proxy, STLS server" "$tmp/direct-mpop" "$tmp/mpop-stls" marked
fetchmail_fetch "$tmp/fetchmail-tls" "$proxy_port" "localhost:$tls_port:alice" >/dev/null
check_fetch "fetchmail through the proxy, implicit TLS server" "$tmp/direct-fetchmail" "$tmp/fetchmail-tls" marked
frames=$(host frames)
[ "$frames" = "frames $(( 3 * (message_count - 1) ))" ] && pass "every message but the large one went to the application" \
  || fail "the application got $frames, expected $(( 3 * (message_count - 1) ))"
grep -q "a message larger than 200000 bytes from localhost port $tls_port passed unchanged without a verdict" "$log" \
  && pass "the large message is logged" || fail "the large message is not logged"

# A certificate that does not name the host: the session is refused, nothing is fetched.
output=$(mpop_fetch "$tmp/mpop-badcert" 127.0.0.1 "$proxy_port" "127.0.0.1:$stls_port:alice")
if [ -z "$(files_in "$tmp/mpop-badcert")" ] && grep -q "Yarrow Spam Filter refused the session: the certificate of 127.0.0.1 could not be verified" <<<"$output" \
   && grep -q "could not be verified" "$log"; then
  pass "a certificate that does not verify is refused"
else
  fail "a certificate that does not verify was not refused: $output"
fi

# The application answers too late, answers 0, or is gone: everything passes unchanged.
host hold 5000 >/dev/null
mpop_fetch "$tmp/mpop-late" 127.0.0.1 "$proxy_port" "localhost:$stls_port:alice" >/dev/null
check_fetch "a late verdict lets the messages pass unchanged" "$tmp/direct-mpop" "$tmp/mpop-late" unchanged
grep -q "passed unchanged: no verdict within the deadline (2000 ms)" "$log" && pass "the late verdict is logged" \
  || fail "the late verdict is not logged"
host hold 0 >/dev/null
host answer 0 >/dev/null
fetchmail_fetch "$tmp/fetchmail-zero" "$proxy_port" "127.0.0.1:$plain_port:alice" >/dev/null
check_fetch "an answer of 0 lets the messages pass unchanged" "$tmp/direct-fetchmail" "$tmp/fetchmail-zero" unchanged
host answer -1 >/dev/null
host app off >/dev/null
mpop_fetch "$tmp/mpop-noapp" 127.0.0.1 "$proxy_port" "127.0.0.1:$plain_port:alice" >/dev/null
check_fetch "without the application the messages pass unchanged" "$tmp/direct-mpop" "$tmp/mpop-noapp" unchanged
grep -q "passed unchanged: the application does not answer at $XDG_RUNTIME_DIR/yarrowspamfilter/4242.sock" "$log" \
  && pass "the missing application is logged" || fail "the missing application is not logged"
host app on >/dev/null

# ---- POP3 texts of the proxy itself -------------------------------------------------------------------
exec 5<>"/dev/tcp/127.0.0.1/$proxy_port"
read -r -t 10 greeting <&5
printf 'USER alice\r\n' >&5
read -r -t 10 answer <&5
exec 5>&-
expected='-ERR Yarrow Spam Filter: the user name must have the form host:user or host:port:user, for example pop.example.com:alice or pop.example.com:995:alice; "alice" is not'
[ "${greeting%$'\r'}" = "+OK Yarrow Spam Filter POP3 proxy ready." ] && [ "${answer%$'\r'}" = "$expected" ] \
  && pass "a bad user name is answered with the expected form" || fail "bad user name: '$greeting' '$answer'"

# ---- guardProcess: a fetchmail daemon after its first fetch; a process that never fetched ---------------
fetchmail_fetch "$tmp/fetchmail-daemon" "$proxy_port" "127.0.0.1:$plain_port:alice" --daemon 2 >/dev/null
for _ in $(seq 100); do [ -s "$tmp/fetchmail-daemon.pid" ] && break; sleep 0.1; done
daemon_pid=$(head -n1 "$tmp/fetchmail-daemon.pid")
pids_to_stop+=("$daemon_pid")
for _ in $(seq 100); do
  [ "$(files_in "$tmp/fetchmail-daemon" | wc -l)" -ge "$message_count" ] && break
  sleep 0.2
done
answer=$(host guard "$daemon_pid")
[ "$answer" = "guard 0" ] && pass "guardProcess of a fetchmail daemon that fetched succeeds" || fail "guard daemon: $answer"
answer=$(host guard "$daemon_pid")
[ "$answer" = "guard 0" ] && pass "guardProcess accepts a repeated call" || fail "repeated guard: $answer"
sleep 300 & idle_pid=$!
pids_to_stop+=("$idle_pid")
answer=$(host guard "$idle_pid")
case "$answer" in
  "guard -1 This e-mail program has not fetched mail through Yarrow Spam Filter yet."*"incoming server 127.0.0.1, port $proxy_port,"*"host:user, or host:port:user"*)
    pass "guardProcess of a process that never fetched fails and says how to set it up" ;;
  *) fail "guard of a process that never fetched: $answer" ;;
esac
kill "$daemon_pid" 2>/dev/null || true

# ---- shutting down with a session open: the client gets a POP3 error -------------------------------------
exec 5<>"/dev/tcp/127.0.0.1/$proxy_port"
read -r -t 10 greeting <&5
printf 'USER 127.0.0.1:%s:alice\r\nPASS secret\r\n' "$plain_port" >&5
read -r -t 10 answer <&5
read -r -t 10 answer <&5
echo quit >&"$host_in"
read -r -t 30 last <&5 || last=""
exec 5>&-
[ "${last%$'\r'}" = "-ERR [SYS/TEMP] Yarrow Spam Filter is shutting down; please fetch your mail again later." ] \
  && pass "deinitialize ends an idle session with a POP3 error" || fail "deinitialize with a session open: '$last'"
read -r -t 30 bye <&"$host_out" || bye=""
host_pid=$HOST_PID
host_status=0
wait "$host_pid" || host_status=$?
host_in=""
# Under the sanitizers a leak or undefined behaviour in filter.so makes the host fail here.
[ "$bye" = "bye" ] && [ "$host_status" = 0 ] && pass "the library unloads cleanly" \
  || { fail "the host did not end cleanly: '$bye', status $host_status"; cat "$tmp/host.err"; }

if [ "$failures" != 0 ]; then
  echo "--- dllassertions.txt"; cat "$log" 2>/dev/null
  echo "--- host stderr"; cat "$tmp/host.err"
  echo "$failures check(s) failed"
  exit 1
fi
echo "all proxy end-to-end checks passed"
