#!/usr/bin/env bash
# End-to-end test of the application: the real yarrowspamfilter binary with its filter.so, under its
# own XDG folders, trained with `yarrow train` on real corpus mail, fed POP3 retrieval replies with
# `yarrow send` exactly as the interceptor delivers them, and ended with SIGTERM.
# Usage: app_e2e.sh APPLICATION YARROW SOURCE_DIR
set -euo pipefail
app=$1 yarrow=$2 source_dir=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Skips without python3 or the corpus; fail, pass and expect count the failed checks in failures.
source "$here/checks.sh"
corpus_or_skip "$source_dir"

tmp=$(mktemp -d /tmp/yarrow-app-e2e.XXXXXX)
app_pid=
cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
    kill -KILL "$app_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

export XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config XDG_RUNTIME_DIR=$tmp/run XDG_STATE_HOME=$tmp/state
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
: > "$tmp/empty"
YARROW_PROXY_PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export YARROW_PROXY_PORT
user_folder="$XDG_DATA_HOME/brindlehq/Yarrow Spam Filter 3.00"
config="$user_folder/system/defaultuserconfig.cfg"
training="$user_folder/training"
sockets="$XDG_RUNTIME_DIR/yarrowspamfilter"

setting() { sed -n "s:.*<$1>\(.*\)</$1>.*:\1:p" "$config"; }
files_in_training() { find "$training" -maxdepth 1 -type f | wc -l; }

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
printf 'From: dots@example.com\nSubject: dots\n\n.\n..\n.leading\nend\n' > "$tmp/dots.txt"
# Each message as a POP3 server sends it in reply to RETR (N.pop3: status line, CR LF line ends,
# dot-stuffing, terminating line) and as the application stores it (N.plain), with the name it is
# stored under: its digest.
mkdir "$tmp/forms"
python3 "$here/pop3_form.py" "$tmp/forms" "$spam_file" "$good_file" "$tmp/dots.txt" > "$tmp/forms/names"
spam=$tmp/forms/1 good=$tmp/forms/2 dots=$tmp/forms/3
{ read -r _ spam_name _; read -r _ good_name _; read -r _ dots_name _; } < "$tmp/forms/names"

# ---- first run ----------------------------------------------------------------------------------
start_app "$tmp/run1.log"
pass "the application serves deliveries"
expect "the spam count starts at 0" 0 "$(setting NumberOfAutomaticallyClassifiedSpam)"

expect "spam is answered 2" 2 "$("$yarrow" send "$spam.pop3")"
expect "spam raises the count" 1 "$(setting NumberOfAutomaticallyClassifiedSpam)"
if cmp -s "$training/$spam_name" "$spam.plain"; then
  pass "spam is stored under its digest, without status line, terminator and dot-stuffing"
else
  fail "no file $spam_name with the plain message in the training folder: $(ls "$training")"
fi

expect "good mail is answered 1" 1 "$("$yarrow" send - < "$good.pop3")"
expect "good mail leaves the count" 1 "$(setting NumberOfAutomaticallyClassifiedSpam)"
cmp -s "$training/$good_name" "$good.plain" &&
  pass "good mail is stored under its digest" || fail "good mail was not stored under its digest"

"$yarrow" send "$dots.pop3" >/dev/null
cmp -s "$training/$dots_name" "$dots.plain" &&
  pass "dot-stuffed lines are stored unstuffed" || fail "dot-stuffed lines were not stored unstuffed"

before=$(files_in_training)
expect "kind 1 is answered 0" 0 "$("$yarrow" send --kind 1 "$spam.pop3")"
expect "kind 1 stores nothing" "$before" "$(files_in_training)"
expect "kind 1 leaves the count" 1 "$(setting NumberOfAutomaticallyClassifiedSpam)"
grep -q "Line: 405" "$user_folder/log/guiassertions.txt" &&
  pass "kind 1 is logged as an assertion" || fail "kind 1 left no assertion in guiassertions.txt"

# The count is saved before the message is stored: with the training folder replaced by a file the
# store fails, the delivery is answered 0, and the count stays raised.
mv "$training" "$training.away" && touch "$training"
expect "a failing store is answered 0" 0 "$("$yarrow" send "$spam.pop3")"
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
"$yarrow" send "$good.pop3" >"$tmp/none.out" 2>"$tmp/none.err" || not_running=$?
expect "yarrow send without an application exits 2" 2 "$not_running"
grep -q "is not running" "$tmp/none.err" && pass "yarrow send says the application is not running" ||
  fail "yarrow send said: $(cat "$tmp/none.err")"

# ---- second run, filter switched off ------------------------------------------------------------
sed -i 's:<FilterEnabled>1</FilterEnabled>:<FilterEnabled>0</FilterEnabled>:' "$config"
start_app "$tmp/run2.log" -minimized
before=$(files_in_training)
rm -f "$training/$spam_name"
expect "with the filter off spam is answered 1" 1 "$("$yarrow" send "$spam.pop3")"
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
