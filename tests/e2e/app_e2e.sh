#!/usr/bin/env bash
# End-to-end test of the application: the real yarrowspamfilter binary with its filter.so, under its
# own XDG folders, trained with `yarrow train` on real corpus mail, fed POP3 retrieval replies with
# `yarrow send` exactly as the interceptor delivers them, and ended with SIGTERM.
# Usage: app_e2e.sh APPLICATION YARROW SOURCE_DIR
set -euo pipefail
app=$1 yarrow=$2 source_dir=$3

for tool in python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done
if ! corpus=$("$source_dir/scripts/fetch-corpus"); then
  echo "SKIP: the corpus could not be fetched"
  exit 77
fi

tmp=$(mktemp -d /tmp/yarrow-app-e2e.XXXXXX)
app_pid=
cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
    kill -KILL "$app_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

export XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config XDG_RUNTIME_DIR=$tmp/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
: > "$tmp/empty"
YARROW_PROXY_PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export YARROW_PROXY_PORT
user_folder="$XDG_DATA_HOME/brindlehq/Yarrow Spam Filter 3.00"
config="$user_folder/system/defaultuserconfig.cfg"
training="$user_folder/training"
sockets="$XDG_RUNTIME_DIR/yarrowspamfilter"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
expect() {  # NAME EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then pass "$1"; else fail "$1: expected '$2', got '$3'"; fi
}
setting() { sed -n "s:.*<$1>\(.*\)</$1>.*:\1:p" "$config"; }
files_in_training() { find "$training" -maxdepth 1 -type f | wc -l; }

# A message as a POP3 server sends it in reply to RETR: status line, CR LF line ends, dot-stuffing and
# the terminating line. The plain message (what the application stores) goes to $2.plain.
pop3_reply() {  # FILE OUT
  python3 - "$1" "$2" <<'EOF'
import sys
raw = open(sys.argv[1], "rb").read()
lines = raw.replace(b"\r\n", b"\n").split(b"\n")
if lines and lines[-1] == b"":
    lines.pop()
plain = b"".join(line + b"\r\n" for line in lines)
stuffed = b"".join((b"." + line if line.startswith(b".") else line) + b"\r\n" for line in lines)
open(sys.argv[2], "wb").write(b"+OK " + str(len(plain)).encode() + b" octets\r\n" + stuffed + b".\r\n")
open(sys.argv[2] + ".plain", "wb").write(plain)
EOF
}
# The name the application gives a stored message: its 20-byte digest (byte i XORed into i mod 20)
# in upper-case hexadecimal.
digest_name() {
  python3 -c '
import sys
digest = bytearray(20)
for i, b in enumerate(open(sys.argv[1], "rb").read()):
    digest[i % 20] ^= b
print(digest.hex().upper())' "$1"
}

start_app() {  # LOG [ARGUMENTS...]
  local log=$1; shift
  "$app" "$@" >"$log" 2>&1 &
  app_pid=$!
  local i
  for i in $(seq 1 300); do
    # An empty retrieval is answered without storing anything.
    if compgen -G "$sockets/*.sock" >/dev/null && "$yarrow" send "$tmp/empty" >/dev/null 2>&1; then
      return 0
    fi
    if ! kill -0 "$app_pid" 2>/dev/null; then
      echo "the application ended during start-up:"; cat "$log"; return 1
    fi
    sleep 0.1
  done
  echo "the application did not start serving:"; cat "$log"; return 1
}
# Sends the signal and waits for the process; its exit status goes to $stop_status.
stop_app() {  # SIGNAL
  kill "-$1" "$app_pid"
  stop_status=0
  wait "$app_pid" || stop_status=$?
  app_pid=
}

# ---- training, before the application runs (yarrow refuses while it holds the training) ------------
"$yarrow" train --spam $(ls "$corpus"/spam-1/*.txt | head -300) >/dev/null
"$yarrow" train --good $(ls "$corpus"/easy-ham-1/*.txt | head -300) >/dev/null
expect "yarrow train counted the training" "300 300" "$(setting TrainedOnSpam) $(setting TrainedOnGood)"

# Unseen messages that the trained engine judges clearly (yarrow classify uses the same engine).
pick() {  # GROUP VERDICT
  local f
  for f in $(ls "$corpus/$1"/*.txt | head -40); do
    if [ "$("$yarrow" classify "$f" | cut -f2)" = "$2" ]; then echo "$f"; return; fi
  done
}
spam_file=$(pick spam-2 Spam); good_file=$(pick easy-ham-2 Good)
[ -n "$spam_file" ] && [ -n "$good_file" ] || { echo "FAIL: no clearly judged corpus messages"; exit 1; }
pop3_reply "$spam_file" "$tmp/spam.pop3"
pop3_reply "$good_file" "$tmp/good.pop3"
printf 'From: dots@example.com\nSubject: dots\n\n.\n..\n.leading\nend\n' > "$tmp/dots.txt"
pop3_reply "$tmp/dots.txt" "$tmp/dots.pop3"

# ---- first run ----------------------------------------------------------------------------------
start_app "$tmp/run1.log"
pass "the application serves deliveries"
expect "the spam count starts at 0" 0 "$(setting NumberOfAutomaticallyClassifiedSpam)"

expect "spam is answered 2" 2 "$("$yarrow" send "$tmp/spam.pop3")"
expect "spam raises the count" 1 "$(setting NumberOfAutomaticallyClassifiedSpam)"
spam_name=$(digest_name "$tmp/spam.pop3.plain")
if cmp -s "$training/$spam_name" "$tmp/spam.pop3.plain"; then
  pass "spam is stored under its digest, without status line, terminator and dot-stuffing"
else
  fail "no file $spam_name with the plain message in the training folder: $(ls "$training")"
fi

expect "good mail is answered 1" 1 "$("$yarrow" send - < "$tmp/good.pop3")"
expect "good mail leaves the count" 1 "$(setting NumberOfAutomaticallyClassifiedSpam)"
cmp -s "$training/$(digest_name "$tmp/good.pop3.plain")" "$tmp/good.pop3.plain" &&
  pass "good mail is stored under its digest" || fail "good mail was not stored under its digest"

"$yarrow" send "$tmp/dots.pop3" >/dev/null
cmp -s "$training/$(digest_name "$tmp/dots.pop3.plain")" "$tmp/dots.pop3.plain" &&
  pass "dot-stuffed lines are stored unstuffed" || fail "dot-stuffed lines were not stored unstuffed"

before=$(files_in_training)
expect "kind 1 is answered 0" 0 "$("$yarrow" send --kind 1 "$tmp/spam.pop3")"
expect "kind 1 stores nothing" "$before" "$(files_in_training)"
expect "kind 1 leaves the count" 1 "$(setting NumberOfAutomaticallyClassifiedSpam)"
grep -q "Line: 405" "$user_folder/log/guiassertions.txt" &&
  pass "kind 1 is logged as an assertion" || fail "kind 1 left no assertion in guiassertions.txt"

# The count is saved before the message is stored: with the training folder replaced by a file the
# store fails, the delivery is answered 0, and the count stays raised.
mv "$training" "$training.away" && touch "$training"
expect "a failing store is answered 0" 0 "$("$yarrow" send "$tmp/spam.pop3")"
expect "the count was saved before the failing store" 2 "$(setting NumberOfAutomaticallyClassifiedSpam)"
grep -q "GuiDialog::WindowProc" "$tmp/run1.log" &&
  pass "the failing store is reported" || fail "the failing store was not reported"
rm "$training" && mv "$training.away" "$training"

# A second copy is refused and changes nothing.
config_before=$(cat "$config")
second_status=0
"$app" >"$tmp/second.log" 2>&1 || second_status=$?
expect "a second start ends at once" 0 "$second_status"
grep -qx "Yarrow Spam Filter is already running." "$tmp/second.log" &&
  pass "a second start says the application is already running" ||
  fail "a second start said: $(cat "$tmp/second.log")"
expect "a second start leaves the configuration" "$config_before" "$(cat "$config")"
kill -0 "$app_pid" 2>/dev/null && pass "the first copy still runs" || fail "the first copy ended"

stop_app TERM
expect "SIGTERM ends the application cleanly" 0 "$stop_status"
compgen -G "$sockets/*.sock" >/dev/null && fail "the delivery socket was left behind" ||
  pass "the delivery socket is gone"
not_running=0
"$yarrow" send "$tmp/good.pop3" >"$tmp/none.out" 2>"$tmp/none.err" || not_running=$?
expect "yarrow send without an application exits 2" 2 "$not_running"
grep -q "is not running" "$tmp/none.err" && pass "yarrow send says the application is not running" ||
  fail "yarrow send said: $(cat "$tmp/none.err")"

# ---- second run, filter switched off ------------------------------------------------------------
sed -i 's:<FilterEnabled>1</FilterEnabled>:<FilterEnabled>0</FilterEnabled>:' "$config"
start_app "$tmp/run2.log" -minimized
before=$(files_in_training)
rm -f "$training/$spam_name"
expect "with the filter off spam is answered 1" 1 "$("$yarrow" send "$tmp/spam.pop3")"
expect "with the filter off nothing is stored" "$((before - 1))" "$(files_in_training)"
expect "with the filter off the count stays" 2 "$(setting NumberOfAutomaticallyClassifiedSpam)"
stop_app INT
expect "SIGINT ends the application cleanly too" 0 "$stop_status"

# ---- a program folder without filter.so: start-up ends with the loader's message -------------------
mkdir "$tmp/nofilter" && cp -r "$(dirname "$app")/system" "$app" "$tmp/nofilter/"
nofilter_status=0
"$tmp/nofilter/$(basename "$app")" >"$tmp/nofilter.log" 2>&1 || nofilter_status=$?
expect "a start without filter.so fails" 1 "$nofilter_status"
grep -q "^./filter.so: cannot open shared object file" "$tmp/nofilter.log" &&
  pass "a start without filter.so names the loader's reason" || fail "without filter.so: $(cat "$tmp/nofilter.log")"

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
