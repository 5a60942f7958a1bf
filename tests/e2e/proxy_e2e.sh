#!/usr/bin/env bash
# End-to-end test of the mail proxy in filter.so: real Dovecot POP3 servers (plain, STLS, implicit TLS
# on a certificate made here), real clients (mpop, fetchmail), real corpus mail, and a stand-in for the
# application that loads filter.so and answers verdicts (spam when a message holds "X-Fixture: spam").
# Usage: proxy_e2e.sh TEST_HOST FILTER_SO SOURCE_DIR
set -euo pipefail
host_program=$1 filter=$2 source_dir=$3

for tool in /usr/sbin/dovecot mpop fetchmail openssl; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/install-deps installs it)"
    exit 77
  fi
done

tmp=$(mktemp -d /tmp/yarrow-proxy-e2e.XXXXXX)
chmod 755 "$tmp"
pids_to_stop=()
cleanup() {
  set +e
  [ -n "${host_in:-}" ] && { echo quit >&"$host_in"; } 2>/dev/null
  for pid in "${pids_to_stop[@]}"; do kill "$pid" 2>/dev/null; done
  for master in "$tmp"/run-*/master.pid; do
    [ -f "$master" ] && kill "$(cat "$master")" 2>/dev/null
  done
  sleep 0.5
  if [ -n "${YARROW_E2E_KEEP:-}" ]; then echo "kept $tmp"; else rm -rf "$tmp"; fi
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 30000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return
    fi
  done
}

# ---- mail: a few corpus messages, spam carrying the fixture's marker, and some awkward ones ----------
corpus=$("$source_dir/scripts/fetch-corpus")
maildir=$tmp/mail/alice/Maildir
mkdir -p "$maildir"/{cur,new,tmp}
add_message() {  # stdin: the message; runs in pipelines too, so it counts files, not a variable
  local n; n=$(($(ls "$maildir/new" | wc -l) + 1))
  cat > "$maildir/new/$n.fixture:2,"
}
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

# ---- certificates: a test CA and a server certificate for "localhost" only -------------------------
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Yarrow test CA" \
  -keyout "$tmp/ca.key" -out "$tmp/ca.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout "$tmp/server.key" -out "$tmp/server.csr" 2>/dev/null
printf 'subjectAltName=DNS:localhost\n' > "$tmp/san.ext"
openssl x509 -req -in "$tmp/server.csr" -CA "$tmp/ca.pem" -CAkey "$tmp/ca.key" -CAcreateserial -days 2 \
  -extfile "$tmp/san.ext" -out "$tmp/server.pem" 2>/dev/null

# ---- Dovecot: "plain" without TLS, "tls" with STLS and implicit TLS; both hold the same mail -------
if [ "$(id -u)" = 0 ]; then
  mail_uid=$(id -u dovecot) mail_gid=$(id -g dovecot)
  login_user=dovenull internal_user=dovecot internal_group=dovecot
else
  mail_uid=$(id -u) mail_gid=$(id -g)
  login_user=$(id -un) internal_user=$(id -un) internal_group=$(id -gn)
fi
start_dovecot() {  # name, ssl (yes/no), plain port, implicit TLS port (0: none)
  local name=$1 ssl=$2 port=$3 tls_port=$4 home=$tmp/mail-$1
  mkdir -p "$home" && cp -a "$tmp/mail/alice" "$home/"
  [ "$(id -u)" = 0 ] && chown -R "$mail_uid:$mail_gid" "$home"
  echo "alice:{PLAIN}secret:$mail_uid:$mail_gid::$home/alice" > "$tmp/users-$name"
  mkdir -p "$tmp/run-$name"
  cat > "$tmp/dovecot-$name.conf" <<CONF
protocols = pop3
listen = 127.0.0.1
base_dir = $tmp/run-$name
state_dir = $tmp/run-$name/state
log_path = $tmp/dovecot-$name.log
ssl = $ssl
ssl_cert = <$tmp/server.pem
ssl_key = <$tmp/server.key
disable_plaintext_auth = no
auth_mechanisms = plain
default_internal_user = $internal_user
default_internal_group = $internal_group
default_login_user = $login_user
first_valid_uid = 0
mail_location = maildir:~/Maildir
pop3_uidl_format = %f
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $tmp/users-$name
}
userdb {
  driver = passwd-file
  args = username_format=%u $tmp/users-$name
}
service pop3-login {
  inet_listener pop3 {
    address = 127.0.0.1
    port = $port
  }
  inet_listener pop3s {
    address = 127.0.0.1
    port = $tls_port
    ssl = yes
  }
}
service anvil {
  chroot =
}
service stats {
  chroot =
}
CONF
  /usr/sbin/dovecot -c "$tmp/dovecot-$name.conf" </dev/null >/dev/null 2>&1
  for _ in $(seq 50); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return
    sleep 0.1
  done
  echo "Dovecot $name did not start:"; cat "$tmp/dovecot-$name.log"; exit 1
}
plain_port=$(free_port); start_dovecot plain no "$plain_port" 0
stls_port=$(free_port); tls_port=$(free_port)
while [ "$tls_port" = "$stls_port" ]; do tls_port=$(free_port); done
start_dovecot tls yes "$stls_port" "$tls_port"

# ---- the stand-in application with filter.so -------------------------------------------------------
proxy_port=$(free_port)
export XDG_RUNTIME_DIR=$tmp/xdg-run XDG_CONFIG_HOME=$tmp/xdg-config HOME=$tmp/home
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$HOME" && chmod 700 "$XDG_RUNTIME_DIR"
log=$tmp/dllassertions.txt
coproc HOST {
  YARROW_PROXY_PORT=$proxy_port YARROW_PROXY_CA_FILE=$tmp/ca.pem YARROW_PROXY_IMPLICIT_TLS_PORTS=$tls_port \
  YARROW_PROXY_VERDICT_TIMEOUT_MS=2000 YARROW_PROXY_MAX_MESSAGE_BYTES=200000 \
    exec "$host_program" "$filter" 4242 "$log" 2>"$tmp/host.err"
}
host_in=${HOST[1]} host_out=${HOST[0]}
pids_to_stop+=("$HOST_PID")
host() {  # one command, its one answer line
  echo "$*" >&"$host_in"
  local line
  read -r -t 30 line <&"$host_out" || { echo "the test host did not answer '$*'"; cat "$tmp/host.err"; exit 1; }
  echo "$line"
}
read -r -t 30 started <&"$host_out" || true
[ "$started" = "initialized 0" ] || { echo "filter.so did not start: $started"; cat "$tmp/host.err" "$log" 2>/dev/null; exit 1; }

# ---- clients ------------------------------------------------------------------------------------------
# Each fetch keeps its files beside its out folder ($out.rc, ...), fetched anew: nothing is remembered.
mpop_fetch() {  # out folder, host, port, user; prints mpop's output
  local out=$1
  mkdir -p "$out"/{cur,new,tmp}
  cat > "$out.rc" <<RC
account default
host $2
port $3
user $4
password secret
tls off
auth user
received_header off
keep on
uidls_file $out.uidls
delivery maildir $out
timeout 60
RC
  chmod 600 "$out.rc"
  mpop --file="$out.rc" -q 2>&1 || true
}
fetchmail_fetch() {  # out folder, server port, user, extra options...
  local out=$1 port=$2 user=$3; shift 3
  mkdir -p "$out"
  printf 'poll 127.0.0.1 service %s protocol pop3 auth password user "%s" password "secret"\n' "$port" "$user" \
    > "$out.rc"
  chmod 600 "$out.rc"
  fetchmail -f "$out.rc" --idfile "$out.ids" --pidfile "$out.pid" \
    --keep --all --invisible --sslproto '' --nosoftbounce --mda "/bin/sh -c 'cat > $out/\$\$'" "$@" 2>&1 || true
}
files_in() { find "$1" -type f | sort; }

# Normalised hashes of a fetch: the proxy's mark line removed. Prints "hash marked|plain" per message.
summarise() {
  local f
  for f in $(files_in "$1"); do
    if [ "$(head -n1 "$f")" = "X-Yarrow-Classification: spam" ]; then
      echo "$(tail -n +2 "$f" | sha1sum | cut -c1-40) marked"
    else
      echo "$(sha1sum < "$f" | cut -c1-40) plain"
    fi
  done | sort
}
# Checks a fetch through the proxy against the same client's direct fetch. mode: marked (spam marked,
# the large message unmarked) or unchanged (nothing marked).
check_fetch() {
  local name=$1 direct=$2 proxied=$3 mode=$4
  local got; got=$(files_in "$proxied" | wc -l)
  if [ "$got" != "$message_count" ]; then fail "$name: $got of $message_count messages arrived"; return; fi
  if [ "$(summarise "$direct" | cut -d' ' -f1 | sort)" != "$(summarise "$proxied" | cut -d' ' -f1 | sort)" ]; then
    fail "$name: messages differ from the direct fetch"; return
  fi
  local f expected bad=0
  for f in $(files_in "$proxied"); do
    expected=plain
    if [ "$mode" = marked ] && grep -q '^X-Fixture: spam' "$f" && ! grep -q '^X-Fixture-Large' "$f"; then
      expected=marked
    fi
    if [ "$(head -n1 "$f")" = "X-Yarrow-Classification: spam" ]; then actual=marked; else actual=plain; fi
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
