#!/usr/bin/env bash
# End-to-end test of protection with the real application: yarrowspamfilter loads its filter.so, whose
# POP3 proxy stands between real clients (mpop, fetchmail) and real Dovecot servers (plain, STLS and
# implicit TLS on a test CA). The application runs under its own XDG folders, trained with
# `yarrow train` on corpus mail, and judges other corpus mail that the servers hold. Checked: the marks
# and bytes the clients store, the application's stored copies, the protected flag of a fetchmail
# daemon (the line the application writes to standard error), and a fetch while the application is
# stopped, which must fail without touching the server's mail.
# Usage: protection_e2e.sh APPLICATION YARROW SOURCE_DIR
set -euo pipefail
app=$1 yarrow=$2 source_dir=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Skips without python3 or the corpus (fetched before HOME moves into the test's folder: it is cached
# in the user's own cache); fail, pass and expect count the failed checks in failures.
source "$here/checks.sh"
corpus_or_skip "$source_dir"

# Skips without Dovecot, mpop, fetchmail or openssl; makes $tmp, removed at exit with the servers and
# the processes in pids_to_stop.
source "$here/proxy_fixture.sh"

# Bounded wait: runs the command every 0.2 s until it succeeds, at most SECONDS seconds.
wait_until() {  # SECONDS COMMAND...
  local tries=$(($1 * 5)); shift
  while ! "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.2
  done
}

# The application's own folders; no setting of the caller's reaches the proxy.
unset "${!YARROW_PROXY_@}"
export XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config XDG_RUNTIME_DIR=$tmp/run HOME=$tmp/home
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$HOME" && chmod 700 "$XDG_RUNTIME_DIR"

# ---- training, and messages the trained application judges clearly ----------------------------------
"$yarrow" train --spam $(ls "$corpus"/spam-1/*.txt | head -300) >/dev/null
"$yarrow" train --good $(ls "$corpus"/easy-ham-1/*.txt | head -300) >/dev/null
user_folder=$(echo "$XDG_DATA_HOME/brindlehq/Yarrow Spam Filter "*)
config=$user_folder/system/defaultuserconfig.cfg
training=$user_folder/training

# Each candidate as the application will receive it from Dovecot (CR LF line ends), judged by
# `yarrow classify` with the same engine, training and cutoff. Picked: spam far above the cutoff, good
# mail far below it, each with a Message-ID of its own (a client's copy is recognised by it).
forms=$tmp/forms
mkdir -p "$forms"
python3 "$here/pop3_form.py" "$forms" $(ls "$corpus"/spam-2/*.txt | head -30) \
  $(ls "$corpus"/easy-ham-2/*.txt | head -30) > "$forms/names"
"$yarrow" classify --pop3 $(cut -f1 "$forms/names" | sed "s:.*:$forms/&.pop3:") > "$forms/verdicts"
message_id() { grep -i -m1 '^message-id: *<' "$1" | tr -d '\r' || true; }
picked=$tmp/picked  # lines: number, verdict (spam|good), stored name, Message-ID line
: > "$picked"
count_of() { awk -F'\t' -v kind="$1" '$2 == kind' "$picked" | wc -l; }
per_verdict=4
while IFS=$'\t' read -r number name original && IFS=$'\t' read -r probability verdict _ <&3; do
  case "$original:$verdict" in
    */spam-2/*:Spam) clear=$(awk -v p="$probability" 'BEGIN { print (p >= 0.9999) }'); kind=spam ;;
    */easy-ham-2/*:Good) clear=$(awk -v p="$probability" 'BEGIN { print (p <= 0.01) }'); kind=good ;;
    *) continue ;;
  esac
  id=$(message_id "$original")
  if [ "$clear" = 1 ] && [ -n "$id" ] && ! cut -f4 "$picked" | grep -qxF -- "$id" &&
     [ "$(count_of "$kind")" -lt "$per_verdict" ]; then
    printf '%s\t%s\t%s\t%s\n' "$number" "$kind" "$name" "$id" >> "$picked"
  fi
done < "$forms/names" 3< "$forms/verdicts"
if [ "$(count_of spam)" != "$per_verdict" ] || [ "$(count_of good)" != "$per_verdict" ]; then
  echo "FAIL: the trained engine judges too few corpus messages clearly:"; cat "$forms/verdicts"; exit 1
fi
message_count=$((2 * per_verdict))

# Dovecot holds the picked messages: "plain" without TLS, "tls" with STLS and implicit TLS.
while IFS=$'\t' read -r number _; do
  cp "$(sed -n "${number}p" "$forms/names" | cut -f3)" "$maildir/new/$number.fixture:2,"
done < "$picked"
start_servers
server_messages() { find "$tmp/mail-plain/alice/Maildir/cur" "$tmp/mail-plain/alice/Maildir/new" -type f | wc -l; }

# ---- the application, its proxy configured as a user would ------------------------------------------
proxy_port=$(free_port)
mkdir -p "$XDG_CONFIG_HOME/yarrowspamfilter"
cat > "$XDG_CONFIG_HOME/yarrowspamfilter/interceptor.conf" <<CONF
# This test's own port, the test CA, and the server that speaks TLS from the first byte.
port = $proxy_port
ca-file = $tmp/ca.pem
implicit-tls-ports = $tls_port
# A loaded machine running the sanitizer build still answers every verdict.
verdict-timeout-ms = 30000
CONF
: > "$tmp/empty"
"$app" >"$tmp/app.out" 2>"$tmp/app.err" &
app_pid=$!
pids_to_stop+=("$app_pid")
serving() {
  kill -0 "$app_pid" 2>/dev/null || { echo "the application ended during start-up:"; cat "$tmp/app.err"; exit 1; }
  # An empty retrieval is answered without storing anything.
  (exec 3<>"/dev/tcp/127.0.0.1/$proxy_port") 2>/dev/null && "$yarrow" send "$tmp/empty" >/dev/null 2>&1
}
wait_until 120 serving || { echo "the application did not start serving:"; cat "$tmp/app.err"; exit 1; }
pass "the application serves deliveries and its proxy listens on port $proxy_port"

# ---- fetching through the proxy ----------------------------------------------------------------------
# "sha1 spam|good" per stored message of a direct fetch, the verdict found by Message-ID.
expected_of() {
  local f
  for f in $(files_in "$1"); do
    echo "$(sha1sum < "$f" | cut -c1-40) $(awk -F'\t' -v id="$(message_id "$f")" '$4 == id { print $2 }' "$picked")"
  done | sort
}
# Direct fetches from the plain server are the reference: the bytes the server holds, as each client
# stores them (fetchmail drops the corpus files' mbox "From " line, mpop keeps it).
mpop_fetch "$tmp/direct-mpop" 127.0.0.1 "$plain_port" alice >/dev/null
fetchmail_fetch "$tmp/direct-fetchmail" "$plain_port" alice >/dev/null
for client in mpop fetchmail; do
  reference=$(expected_of "$tmp/direct-$client")
  if [ "$(wc -l <<<"$reference")" != "$message_count" ] || grep -qv ' \(spam\|good\)$' <<<"$reference"; then
    echo "FAIL: the direct $client fetch does not hold the $message_count picked messages:"; echo "$reference"; exit 1
  fi
done
check_fetch() {  # NAME CLIENT FOLDER
  local expected actual
  expected=$(expected_of "$tmp/direct-$2") actual=$(stored_summary "$3")
  if [ "$expected" = "$actual" ]; then
    pass "$1: spam marked, good mail unchanged, none lost"
  else
    fail "$1: expected (left) and stored (right) messages differ:"
    diff <(echo "$expected") <(echo "$actual") || true
  fi
}
mpop_fetch "$tmp/mpop-plain" 127.0.0.1 "$proxy_port" "127.0.0.1:$plain_port:alice" >/dev/null
check_fetch "mpop through the proxy from a plain server" mpop "$tmp/mpop-plain"
stored=0
while IFS=$'\t' read -r number _ name _; do
  cmp -s "$training/$name" "$forms/$number.plain" && stored=$((stored + 1))
done < "$picked"
expect "every fetched message is stored in the training folder under its digest" "$message_count" "$stored"
mpop_fetch "$tmp/mpop-stls" 127.0.0.1 "$proxy_port" "localhost:$stls_port:alice" >/dev/null
check_fetch "mpop through the proxy from an STLS server" mpop "$tmp/mpop-stls"
fetchmail_fetch "$tmp/fetchmail-tls" "$proxy_port" "localhost:$tls_port:alice" >/dev/null
check_fetch "fetchmail through the proxy from an implicit TLS server" fetchmail "$tmp/fetchmail-tls"
expect "each spam verdict is counted" "$((3 * per_verdict))" \
  "$(sed -n 's:.*<NumberOfAutomaticallyClassifiedSpam>\(.*\)</NumberOfAutomaticallyClassifiedSpam>.*:\1:p' "$config")"

# ---- the program list: a fetchmail daemon is protected while it runs ---------------------------------
protection() { grep '^Protected e-mail programs: ' "$tmp/app.err" | tail -n1; }
protection_is() { [ "$(protection)" = "$1" ]; }
nothing_protected() { protection_is "" || protection_is "Protected e-mail programs: none."; }
# The clients above have ended; once the application has seen that, a new protection shows as a change.
wait_until 60 nothing_protected || fail "protection stayed after the clients ended: $(protection)"
fetchmail_fetch "$tmp/fetchmail-daemon" "$proxy_port" "127.0.0.1:$plain_port:alice" --daemon 600 >/dev/null
wait_until 60 test -s "$tmp/fetchmail-daemon.pid" || { echo "FAIL: the fetchmail daemon did not start"; exit 1; }
daemon_pid=$(head -n1 "$tmp/fetchmail-daemon.pid")
pids_to_stop+=("$daemon_pid")
daemon_fetched() { [ "$(files_in "$tmp/fetchmail-daemon" | wc -l)" = "$message_count" ]; }
wait_until 120 daemon_fetched && pass "the fetchmail daemon fetched through the proxy" \
  || fail "the fetchmail daemon fetched $(files_in "$tmp/fetchmail-daemon" | wc -l) of $message_count messages"
if wait_until 60 protection_is "Protected e-mail programs: fetchmail." && kill -0 "$daemon_pid" 2>/dev/null; then
  pass "the running fetchmail daemon shows as protected"
else
  fail "the fetchmail daemon is not shown as protected: '$(protection)'"
fi
kill "$daemon_pid" 2>/dev/null || true
daemon_ended() { ! kill -0 "$daemon_pid" 2>/dev/null; }
wait_until 60 daemon_ended || fail "the fetchmail daemon did not end"
wait_until 60 protection_is "Protected e-mail programs: none." && pass "the ended daemon is no longer protected" \
  || fail "the ended daemon still shows: '$(protection)'"

# ---- the application stopped: its proxy is gone, a fetch fails and the server keeps the mail ---------
# Under the sanitizers a fault in the application or in filter.so's proxy ends it early.
kill -0 "$app_pid" 2>/dev/null && pass "the application ran until it was stopped" || fail "the application ended on its own"
kill -TERM "$app_pid" 2>/dev/null || true
app_status=0
wait "$app_pid" || app_status=$?
expect "SIGTERM ends the application cleanly" 0 "$app_status"
mkdir -p "$tmp/mpop-stopped"/{cur,new,tmp}
# Deleting after retrieval (keep off), so a fetch that went through would empty the server.
mpop_status=0
mpop_output=$(mpop --host=127.0.0.1 --port="$proxy_port" --user="127.0.0.1:$plain_port:alice" \
  --passwordeval="echo secret" --tls=off --auth=user --keep=off --received-header=off \
  --uidls-file="$tmp/mpop-stopped.uidls" --delivery="maildir,$tmp/mpop-stopped" -q 2>&1) || mpop_status=$?
if [ "$mpop_status" != 0 ] && grep -q "Connection refused" <<<"$mpop_output"; then
  pass "a fetch with the application stopped fails: connection refused"
else
  fail "a fetch with the application stopped: status $mpop_status, '$mpop_output'"
fi
expect "nothing arrived" 0 "$(files_in "$tmp/mpop-stopped" | wc -l)"
expect "the server still holds every message" "$message_count" "$(server_messages)"
mpop_fetch "$tmp/direct-mpop-after" 127.0.0.1 "$plain_port" alice >/dev/null
expect "every message still arrives whole from the server" "$(expected_of "$tmp/direct-mpop")" \
  "$(expected_of "$tmp/direct-mpop-after")"

if [ "$failures" != 0 ]; then
  echo "--- application's standard error"; cat "$tmp/app.err"
  echo "--- dllassertions.txt"; cat "$user_folder/log/dllassertions.txt" 2>/dev/null || true
  echo "$failures check(s) failed"
  exit 1
fi
echo "all protection end-to-end checks passed"
