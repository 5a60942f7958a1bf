#!/usr/bin/env bash
# End-to-end test of the proxy against a server that bends or breaks the rules (faulty_pop3.py), with
# real clients (mpop, fetchmail) fetching through filter.so's proxy, each case with CR LF and with
# bare-LF line ends. Checked: a well-behaved or bare-LF server gives the client the same messages as a
# direct fetch (spam marked); a server that closes mid-message, hangs after RETR or sends no terminator
# gives the client the messages before it and a clear failure for that one, never half a message that
# looks whole, and the log has the reason; a garbage greeting is a clear -ERR; a 1.5 MB line passes.
# Usage: proxy_faults_e2e.sh TEST_HOST FILTER_SO SOURCE_DIR
set -euo pipefail
host_program=$1 filter=$2 source_dir=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/checks.sh"
if ! command -v python3 >/dev/null; then
  echo "SKIP: python3 is not installed"
  exit 77
fi
source "$here/proxy_fixture.sh"
checks=0
check() { checks=$((checks + 1)); }
# As expect, and on failure the end of the client's output.
expect_or_show() {  # NAME EXPECTED ACTUAL OUTPUT_FILE
  if [ "$2" = "$3" ]; then pass "$1"; else fail "$1: expected '$2', got '$3'"; tail -20 "$4" | sed 's/^/    /'; fi
}

proxy_port=$(free_port)
start_host YARROW_PROXY_PORT=$proxy_port YARROW_PROXY_UPSTREAM_TIMEOUT_MS=3000

server_pid=
start_faulty() {  # MODE LINE_END; sets server_port
  [ -n "$server_pid" ] && { kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; }
  server_port=$(free_port)
  # A server of the same mode ran before: its "ready" must not be taken for this one's.
  rm -f "$tmp/faulty-$1-$2.out"
  python3 "$here/faulty_pop3.py" "$server_port" "$1" "$2" "$tmp/commands-$1-$2" > "$tmp/faulty-$1-$2.out" 2>&1 &
  server_pid=$!
  pids_to_stop+=("$server_pid")
  for _ in $(seq 600); do grep -qx ready "$tmp/faulty-$1-$2.out" 2>/dev/null && break; sleep 0.1; done
  grep -qx ready "$tmp/faulty-$1-$2.out" || { echo "the faulty server did not start:"; cat "$tmp/faulty-$1-$2.out"; exit 1; }
}
hashes() { stored_summary "$1" | cut -d' ' -f1 | sort; }
subjects() { cat "$1"/*/* 2>/dev/null | tr -d '\r' | sed -n 's/^Subject: //p' | sort | tr '\n' ' '; }
logged() { grep -qF -- "$1" "$log"; }

for eol in crlf lf; do
  # ---- servers that work: the same messages as a direct fetch, spam marked ------------------------------
  for mode in ok hugeline; do
    start_faulty "$mode" "$eol"
    mpop_fetch "$tmp/direct-$mode-$eol" 127.0.0.1 "$server_port" alice > "$tmp/direct-$mode-$eol.out"
    mpop_fetch "$tmp/mpop-$mode-$eol" 127.0.0.1 "$proxy_port" "127.0.0.1:$server_port:alice" > "$tmp/mpop-$mode-$eol.out"
    check; expect_or_show "$mode/$eol: mpop gets all three messages directly" 3 "$(files_in "$tmp/direct-$mode-$eol" | wc -l)" "$tmp/direct-$mode-$eol.out"
    check; expect_or_show "$mode/$eol: mpop gets all three messages through the proxy" 3 "$(files_in "$tmp/mpop-$mode-$eol" | wc -l)" "$tmp/mpop-$mode-$eol.out"
    check; expect "$mode/$eol: byte for byte what mpop gets directly (spam mark aside)" \
      "$(hashes "$tmp/direct-$mode-$eol")" "$(hashes "$tmp/mpop-$mode-$eol")"
    check; expect "$mode/$eol: message 2 is marked as spam" "1" "$(stored_summary "$tmp/mpop-$mode-$eol" | grep -c ' spam$')"
  done
  start_faulty ok "$eol"
  fetchmail_fetch "$tmp/fetchmail-ok-$eol" "$proxy_port" "127.0.0.1:$server_port:alice" --verbose > "$tmp/fetchmail-ok-$eol.out"
  check; expect_or_show "ok/$eol: fetchmail gets all three messages through the proxy" 3 "$(files_in "$tmp/fetchmail-ok-$eol" | wc -l)" "$tmp/fetchmail-ok-$eol.out"
  # A server with bare LFs gets the mark in its own line ending: the client stores it as it stores the rest.
  if [ "$eol" = lf ]; then
    spam_file=$(grep -l '^X-Fixture: spam' "$tmp/mpop-ok-lf"/*/* | head -1)
    check; expect "ok/lf: the mark ends like the server's lines" "X-Yarrow-Classification: spam" "$(head -n1 "$spam_file")"
  fi

  # ---- servers that break off message 2: message 1 arrives, message 2 never half -----------------------
  for mode in close hang noterm; do
    start_faulty "$mode" "$eol"
    : > "$log"
    output=$(mpop_fetch "$tmp/mpop-$mode-$eol" 127.0.0.1 "$proxy_port" "127.0.0.1:$server_port:alice")
    check; expect "$mode/$eol: mpop keeps message 1 and no part of message 2" "message 1 " "$(subjects "$tmp/mpop-$mode-$eol")"
    check; if [ -n "$output" ]; then pass "$mode/$eol: mpop reports a failure ($(head -c 120 <<<"$output" | tr '\n' ' '))"; else fail "$mode/$eol: mpop reported nothing"; fi
    case $mode in
      close | noterm) reason="the server closed the connection while the reply to RETR 2 was on its way" ;;
      hang) reason="the server stopped sending while the reply to RETR 2 was on its way" ;;
    esac
    check; logged "a session with 127.0.0.1 port $server_port ended before the e-mail program's QUIT: $reason" \
      && pass "$mode/$eol: the log says why" || fail "$mode/$eol: the log lacks '$reason': $(cat "$log")"
    check; expect "$mode/$eol: nothing was deleted at the server" 0 "$(grep -c '^DELE' "$tmp/commands-$mode-$eol" || true)"
  done
  start_faulty close "$eol"
  fetchmail_fetch "$tmp/fetchmail-close-$eol" "$proxy_port" "127.0.0.1:$server_port:alice" --verbose > "$tmp/fetchmail-close-$eol.out"
  check; expect_or_show "close/$eol: fetchmail keeps message 1 and no part of message 2" "message 1 " \
    "$(cat "$tmp/fetchmail-close-$eol"/* 2>/dev/null | tr -d '\r' | sed -n 's/^Subject: //p' | sort | tr '\n' ' ')" \
    "$tmp/fetchmail-close-$eol.out"

  # ---- a garbage greeting: a clear error, logged ---------------------------------------------------------
  start_faulty garbage "$eol"
  output=$(mpop_fetch "$tmp/mpop-garbage-$eol" 127.0.0.1 "$proxy_port" "127.0.0.1:$server_port:alice")
  check; grep -qF -- "-ERR [SYS/TEMP] Yarrow Spam Filter: the server 127.0.0.1 port $server_port did not greet" <<<"$output" \
    && pass "garbage/$eol: mpop shows that the server did not greet" || fail "garbage/$eol: mpop's output: $output"
  check; logged "the session to 127.0.0.1 port $server_port could not start: the server 127.0.0.1 port $server_port did not greet" \
    && pass "garbage/$eol: logged" || fail "garbage/$eol: not logged"
done

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
