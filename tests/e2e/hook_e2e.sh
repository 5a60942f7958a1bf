#!/usr/bin/env bash
# End-to-end test of the preload hook: mpop (GnuTLS) and fetchmail (OpenSSL) started through yarrow-run
# fetch straight from Dovecot (plain, STLS, implicit TLS on a test CA), with no change to their accounts;
# the stand-in application (filter.so loaded, verdicts by the fixture's marker) decides. Every spam
# message is marked, every other one is byte for byte what the same client stores without the hook.
# A small NSPR/NSS client (NSPR_CLIENT, when built) stands in for Thunderbird.
# Usage: hook_e2e.sh TEST_HOST FILTER_SO YARROW_RUN SOURCE_DIR [NSPR_CLIENT]
set -euo pipefail
host_program=$1 filter=$2 yarrow_run=$3 source_dir=$4 nspr_client=${5:-}

source "$(dirname "${BASH_SOURCE[0]}")/proxy_fixture.sh"
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

corpus=$("$source_dir/scripts/fetch-corpus")
for f in $(ls "$corpus"/easy-ham-1/*.txt | head -4) $(ls "$corpus"/hard-ham-1/*.txt | head -1); do
  add_message < "$f"
done
for f in $(ls "$corpus"/spam-1/*.txt | head -4); do
  { printf 'X-Fixture: spam\n'; cat "$f"; } | add_message
done
printf 'From: dots@example.com\nSubject: dots\n\n.\n..\n.leading dot\n...three\nend\n' | add_message
printf 'X-Fixture: spam\nFrom: short@example.com\nSubject: no body\n\n' | add_message
{ printf 'From: big@example.com\nSubject: large\n\n'; head -c 600000 /dev/zero | tr '\0' 'y' | fold -w 70; } | add_message
message_count=$(ls "$maildir/new" | wc -l)
spam_count=$(grep -l '^X-Fixture: spam' "$maildir"/new/* | wc -l)

start_servers
# The hook reads the same settings as filter.so, from the environment of the e-mail program.
export YARROW_HOOK_PORTS="$plain_port,$stls_port" YARROW_PROXY_IMPLICIT_TLS_PORTS=$tls_port \
  YARROW_PROXY_VERDICT_TIMEOUT_MS=3000
start_host YARROW_PROXY_PORT="$(free_port)"

hooked_mpop() {  # out folder, port, tls mode (off|stls|on); prints mpop's output
  local out=$1
  mkdir -p "$out"/{cur,new,tmp}
  {
    printf 'account default\nhost localhost\nport %s\nuser alice\npassword secret\nauth user\n' "$2"
    case $3 in
      off) printf 'tls off\n' ;;
      stls) printf 'tls on\ntls_starttls on\ntls_trust_file %s\n' "$tmp/ca.pem" ;;
      on) printf 'tls on\ntls_starttls off\ntls_trust_file %s\n' "$tmp/ca.pem" ;;
    esac
    printf 'received_header off\nkeep on\nuidls_file %s.uidls\ndelivery maildir %s\ntimeout 60\n' "$out" "$out"
  } > "$out.rc"
  chmod 600 "$out.rc"
  ${launcher:-} mpop --file="$out.rc" -q 2>&1 || true
}
hooked_fetchmail() {  # out folder, port, tls mode (off|stls|on), extra options...
  local out=$1 port=$2 mode=$3; shift 3
  local tls=(--sslproto '')
  case $mode in
    stls) tls=(--sslproto auto --sslcertck --sslcertfile "$tmp/ca.pem") ;;
    on) tls=(--ssl --sslcertck --sslcertfile "$tmp/ca.pem") ;;
  esac
  mkdir -p "$out"
  printf 'poll localhost service %s protocol pop3 auth password user "alice" password "secret"\n' "$port" > "$out.rc"
  chmod 600 "$out.rc"
  ${launcher:-} fetchmail -f "$out.rc" --idfile "$out.ids" --pidfile "$out.pid" "${tls[@]}" \
    --keep --all --invisible --nosoftbounce --mda "/bin/sh -c 'cat > $out/\$\$'" "$@" 2>&1 || true
}
files_in() { find "$1" -type f | sort; }
marked() { [ "$(head -n1 "$1" | tr -d '\r')" = "X-Yarrow-Classification: spam" ]; }
stored_summary() {
  local f
  for f in $(files_in "$1"); do
    if marked "$f"; then echo "$(tail -n +2 "$f" | sha1sum | cut -c1-40)"; else sha1sum < "$f" | cut -c1-40; fi
  done | sort
}
# mode: marked (spam marked) or unchanged (nothing marked) or any (each message either way).
check_fetch() {
  local name=$1 direct=$2 hooked=$3 mode=$4
  local got; got=$(files_in "$hooked" | wc -l)
  if [ "$got" != "$message_count" ]; then fail "$name: $got of $message_count messages arrived"; return; fi
  if [ "$(stored_summary "$direct")" != "$(stored_summary "$hooked")" ]; then
    fail "$name: messages differ from the fetch without the hook"; return
  fi
  local f expected actual bad=0
  for f in $(files_in "$hooked"); do
    expected=plain
    if [ "$mode" = marked ] && grep -q '^X-Fixture: spam' "$f"; then expected=marked; fi
    if marked "$f"; then actual=marked; else actual=plain; fi
    [ "$mode" = any ] && [ "$actual" = marked ] && ! grep -q '^X-Fixture: spam' "$f" && bad=1
    [ "$mode" = any ] || [ "$actual" = "$expected" ] || { bad=1; echo "  $f: $actual, expected $expected"; }
  done
  [ "$bad" = 0 ] && pass "$name" || fail "$name: marks wrong"
}

# The references: each client without the hook.
hooked_mpop "$tmp/direct-mpop" "$plain_port" off >/dev/null
hooked_fetchmail "$tmp/direct-fetchmail" "$plain_port" off >/dev/null
[ "$(files_in "$tmp/direct-mpop" | wc -l)" = "$message_count" ] || { echo "direct mpop fetch failed"; exit 1; }
[ "$(files_in "$tmp/direct-fetchmail" | wc -l)" = "$message_count" ] || { echo "direct fetchmail fetch failed"; exit 1; }
[ "$(host frames)" = "frames 0" ] || fail "fetches without the hook reached the application"

# ---- through yarrow-run: every transport, both TLS libraries ------------------------------------------
launcher=$yarrow_run
expected_frames=0
for mode in off stls on; do
  port=$plain_port; [ "$mode" = stls ] && port=$stls_port; [ "$mode" = on ] && port=$tls_port
  output=$(hooked_mpop "$tmp/mpop-$mode" "$port" "$mode")
  check_fetch "mpop (GnuTLS) through yarrow-run, TLS $mode" "$tmp/direct-mpop" "$tmp/mpop-$mode" marked
  [ -z "$output" ] || echo "  mpop said: $output"
  output=$(hooked_fetchmail "$tmp/fetchmail-$mode" "$port" "$mode")
  check_fetch "fetchmail (OpenSSL) through yarrow-run, TLS $mode" "$tmp/direct-fetchmail" "$tmp/fetchmail-$mode" marked
  expected_frames=$((expected_frames + 2 * message_count))
done
if [ -n "$nspr_client" ]; then
  for mode in plain stls tls; do
    port=$plain_port; [ "$mode" = stls ] && port=$stls_port; [ "$mode" = tls ] && port=$tls_port
    mkdir -p "$tmp/nspr-direct-$mode" "$tmp/nspr-$mode"
    "$nspr_client" localhost "$port" "$mode" alice secret "$tmp/nspr-direct-$mode" || fail "the NSPR client failed without the hook"
    "$yarrow_run" "$nspr_client" localhost "$port" "$mode" alice secret "$tmp/nspr-$mode" || fail "the NSPR client failed through yarrow-run"
    check_fetch "the NSPR client through yarrow-run, $mode" "$tmp/nspr-direct-$mode" "$tmp/nspr-$mode" marked
    expected_frames=$((expected_frames + message_count))
  done
else
  echo "the NSPR client is not built (libnss3-dev missing): its checks are skipped"
fi
expect "every retrieval went to the application once" "frames $expected_frames" "$(host frames)"

# ---- the application late, gone, or stopped mid-session: mail passes unchanged --------------------------
host hold 4000 >/dev/null
hooked_mpop "$tmp/mpop-late" "$stls_port" stls >/dev/null
check_fetch "a late verdict lets the messages pass unchanged" "$tmp/direct-mpop" "$tmp/mpop-late" unchanged
grep -q "passed unchanged: no verdict within the deadline (3000 ms)" "$log" && pass "the late verdict is logged" \
  || fail "the late verdict is not logged"
host hold 0 >/dev/null
host app off >/dev/null
hooked_fetchmail "$tmp/fetchmail-noapp" "$tls_port" on >/dev/null
check_fetch "without the application the messages pass unchanged" "$tmp/direct-fetchmail" "$tmp/fetchmail-noapp" unchanged
grep -q "in fetchmail (process [0-9]*, through yarrow-run): a message from 127.0.0.1 port $tls_port passed unchanged: the application does not answer" "$log" \
  && pass "the missing application is logged" || fail "the missing application is not logged"
host app on >/dev/null

# ---- protected from the start ---------------------------------------------------------------------------
"$yarrow_run" sleep 60 &
hooked_pid=$!
pids_to_stop+=("$hooked_pid")
sleep 60 &
plain_pid=$!
pids_to_stop+=("$plain_pid")
sleep 0.3
answer=$(host guard "$hooked_pid")
expect "guardProcess succeeds for a program started through yarrow-run" "guard 0" "${answer% }"
answer=$(host guard "$plain_pid")
expect "guardProcess fails for a program started without it" "guard -1" "$(cut -d' ' -f1-2 <<<"$answer")"
expect "yarrow-run keeps an LD_PRELOAD already set" "x:$(dirname "$yarrow_run")/yarrow-hook.so" \
  "$(LD_PRELOAD=x "$yarrow_run" sh -c 'echo "$LD_PRELOAD"' 2>/dev/null)"

# ---- the application ends mid-session (killed while verdicts are slow): nothing is lost or changed ------
host hold 400 >/dev/null
frames_before=$(host frames)
hooked_mpop "$tmp/mpop-stopped" "$plain_port" off >/dev/null &
mpop_pid=$!
for _ in $(seq 100); do [ "$(host frames)" != "$frames_before" ] && break; sleep 0.1; done
sleep 0.5
kill "$HOST_PID"
wait "$mpop_pid"
check_fetch "the application stopped mid-session: nothing is lost or changed" "$tmp/direct-mpop" "$tmp/mpop-stopped" any
host_in=""

if [ "$failures" != 0 ]; then
  echo "--- dllassertions.txt"; cat "$log" 2>/dev/null
  echo "--- host stderr"; cat "$tmp/host.err"
  echo "$failures check(s) failed"
  exit 1
fi
echo "all hook end-to-end checks passed"
