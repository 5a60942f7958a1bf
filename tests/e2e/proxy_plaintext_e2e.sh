#!/usr/bin/env bash
# End-to-end test of the proxy's rule that passwords travel encrypted unless the user says otherwise:
# a real Dovecot server that offers STLS, an attacker on the path (stls_stripper.py) that removes STLS
# from the server's CAPA answer, and real clients (mpop, fetchmail) fetching through filter.so's proxy.
# Loopback servers may speak plain text by default (the traffic stays on the computer), so the test
# switches that off (plain-text-loopback = no), as if the server were far away. Checked: the session
# is refused with the text that says how to allow plain text, no password reaches the attacker and
# nothing is fetched; a server that offers STLS is still used with TLS; once the user lists the host
# in plain-text-hosts, the fetch goes through in plain text.
# Usage: proxy_plaintext_e2e.sh TEST_HOST FILTER_SO SOURCE_DIR
set -euo pipefail
host_program=$1 filter=$2 source_dir=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/checks.sh"
if ! command -v python3 >/dev/null; then
  echo "SKIP: python3 is not installed"
  exit 77
fi
source "$here/proxy_fixture.sh"

for n in 1 2 3; do
  printf 'From: sender%s@example.com\nSubject: message %s\n\nbody %s\n' "$n" "$n" "$n" > "$maildir/new/$n.fixture:2,"
done
start_servers

stripper_port=$(free_port)
python3 "$here/stls_stripper.py" "$stripper_port" "$stls_port" "$tmp/stripper.log" > "$tmp/stripper.out" 2>&1 &
pids_to_stop+=("$!")
for _ in $(seq 100); do grep -qx ready "$tmp/stripper.out" && break; sleep 0.1; done
grep -qx ready "$tmp/stripper.out" || { echo "the STLS stripper did not start:"; cat "$tmp/stripper.out"; exit 1; }
: > "$tmp/stripper.log"
passwords_seen() { grep -c '^PASS ' "$tmp/stripper.log" || true; }

# ---- loopback not allowed plain text: the stripped server is refused ----------------------------------
proxy_port=$(free_port)
conf=$tmp/xdg-config/yarrowspamfilter/interceptor.conf  # start_host's XDG_CONFIG_HOME
refusal="-ERR [SYS/PERM] Yarrow Spam Filter refused the session: the server 127.0.0.1 port $stripper_port offers no TLS (no STLS), so your password would travel in plain text. Use the server's TLS port if it has one (127.0.0.1:995:user), or allow plain text for this server with the line \"plain-text-hosts = 127.0.0.1\" (hosts separated by commas) in $conf, then restart Yarrow Spam Filter"
restart_host() {  # settings as VAR=value
  echo quit >&"$host_in"
  read -r -t 30 _ <&"$host_out" || true
  wait "$HOST_PID" || true
  host_in=""
  start_host "$@"
}
mkdir -p "$(dirname "$conf")"
printf '# Loopback servers count as far away here.\nplain-text-loopback = no\n' > "$conf"
start_host YARROW_PROXY_PORT=$proxy_port YARROW_PROXY_CA_FILE=$tmp/ca.pem YARROW_PROXY_IMPLICIT_TLS_PORTS=$tls_port

output=$(mpop_fetch "$tmp/mpop-stripped" 127.0.0.1 "$proxy_port" "127.0.0.1:$stripper_port:alice")
expect "mpop: a server without STLS is refused, nothing arrives" 0 "$(files_in "$tmp/mpop-stripped" | wc -l)"
grep -qF -- "$refusal" <<<"$output" && pass "mpop shows the refusal that says how to allow plain text" \
  || fail "mpop's output lacks the refusal: $output"
# fetchmail shows the server's answers only when verbose.
output=$(fetchmail_fetch "$tmp/fetchmail-stripped" "$proxy_port" "127.0.0.1:$stripper_port:alice" --verbose)
expect "fetchmail: a server without STLS is refused, nothing arrives" 0 "$(files_in "$tmp/fetchmail-stripped" | wc -l)"
grep -qF -- "$refusal" <<<"$output" && pass "fetchmail shows the refusal" \
  || fail "fetchmail's output lacks the refusal: $output"
expect "no password went past the attacker" 0 "$(passwords_seen)"
grep -qF "the session to 127.0.0.1 port $stripper_port was refused: the server 127.0.0.1 port $stripper_port offers no TLS" "$log" \
  && pass "the refusal is logged" || fail "the refusal is not logged"

# The same server without the attacker: STLS, verified, and the mail arrives.
mpop_fetch "$tmp/mpop-stls" 127.0.0.1 "$proxy_port" "localhost:$stls_port:alice" >/dev/null
expect "a server that offers STLS is used with TLS" 3 "$(files_in "$tmp/mpop-stls" | wc -l)"

# ---- the user allows plain text for that host: the fetch goes through ---------------------------------
printf 'plain-text-loopback = no\nplain-text-hosts = pop.example.com, 127.0.0.1\n' > "$conf"
restart_host YARROW_PROXY_PORT=$proxy_port YARROW_PROXY_CA_FILE=$tmp/ca.pem YARROW_PROXY_IMPLICIT_TLS_PORTS=$tls_port
mpop_fetch "$tmp/mpop-allowed" 127.0.0.1 "$proxy_port" "127.0.0.1:$stripper_port:alice" >/dev/null
expect "mpop: with the host allowed, every message arrives" 3 "$(files_in "$tmp/mpop-allowed" | wc -l)"
fetchmail_fetch "$tmp/fetchmail-allowed" "$proxy_port" "127.0.0.1:$stripper_port:alice" >/dev/null
expect "fetchmail: with the host allowed, every message arrives" 3 "$(files_in "$tmp/fetchmail-allowed" | wc -l)"
expect "the password went in plain text, as the user allowed" 2 "$(passwords_seen)"

# ---- by default loopback servers may speak plain text (no setting at all) ------------------------------
rm "$conf"
restart_host YARROW_PROXY_PORT=$proxy_port YARROW_PROXY_CA_FILE=$tmp/ca.pem YARROW_PROXY_IMPLICIT_TLS_PORTS=$tls_port
mpop_fetch "$tmp/mpop-loopback" 127.0.0.1 "$proxy_port" "127.0.0.1:$plain_port:alice" >/dev/null
expect "a loopback server without TLS is used by default" 3 "$(files_in "$tmp/mpop-loopback" | wc -l)"

echo quit >&"$host_in"
read -r -t 30 bye <&"$host_out" || bye=""
host_status=0
wait "$HOST_PID" || host_status=$?
host_in=""
[ "$bye" = bye ] && [ "$host_status" = 0 ] && pass "the library unloads cleanly" \
  || fail "the host did not end cleanly: '$bye', status $host_status"

if [ "$failures" != 0 ]; then
  echo "--- dllassertions.txt"; cat "$log" 2>/dev/null
  echo "--- host stderr"; cat "$tmp/host.err"
  echo "$failures check(s) failed"
  exit 1
fi
echo "all plain-text end-to-end checks passed"
