#!/usr/bin/env bash
# `yarrow train` and Control+C as a user gives it: the real command, SIGINT while it is busy. The first
# interrupt makes it stop after the message in hand, save what it trained and exit with 130; a second
# one ends it at once and leaves the training file as it was.
# The command is held on a message that comes on standard input (a FIFO), so that the interrupt comes
# at a known point: after the command has set its handler, before it reads the mailbox named next.
# Usage: train_interrupt_e2e.sh YARROW
set -euo pipefail
yarrow=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/checks.sh"

tmp=$(mktemp -d /tmp/yarrow-train-interrupt-e2e.XXXXXX)
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

for i in 1 2 3; do
  printf 'From a@spam.example Mon Jan  1 10:00:0%s 2024\nSubject: mbox%s\n\nword%s\n\n' "$i" "$i" "$i"
done >"$tmp/spam.mbox"

# Starts `yarrow train` on standard input (the FIFO, whose writing end the test holds as fd 3) and the
# mailbox, and waits until it catches SIGINT (SigCgt bit 2 in /proc).
start() {  # TRAINING
  rm -f "$tmp/in"
  mkfifo "$tmp/in"
  exec 3<>"$tmp/in"
  "$yarrow" train --spam --training "$1" - "$tmp/spam.mbox" <"$tmp/in" >"$tmp/out" 2>"$tmp/err" 3>&- &
  pid=$!
  for _ in $(seq 1 1000); do
    if catches_interrupt; then
      return 0
    fi
    sleep 0.01
  done
  fail "yarrow set no handler for SIGINT"
}

# Whether the process is yarrow itself (not the shell between fork and exec) and catches SIGINT.
catches_interrupt() {
  [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$(readlink -f "$yarrow")" ] || return 1
  mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
  [ -n "$mask" ] && (((16#$mask >> 1) & 1))
}

# One interrupt: the message of standard input is trained and kept, the mailbox is not read.
start "$tmp/once.dat"
kill -INT "$pid"
printf 'Subject: stdin\n\nfromstdin\n' >&3
exec 3>&-
status=0
wait "$pid" || status=$?
pid=
expect "Control+C exits with 130" 130 "$status"
expect "it says what it kept" "Cancelled. Kept the 1 message trained as spam before that; the rest was not read." \
  "$(cat "$tmp/out")"
expect "the kept message is saved, the mailbox untouched" "$(printf 'good\t0\t0\nspam\t2\t2')" \
  "$("$yarrow" info --training "$tmp/once.dat")"

# Two interrupts: the second ends the command at once, before it saves anything.
start "$tmp/twice.dat"
kill -INT "$pid"
for _ in $(seq 1 1000); do  # the first one put the default action back
  catches_interrupt || break
  sleep 0.01
done
kill -INT "$pid"
status=0
wait "$pid" || status=$?
pid=
exec 3>&-
expect "a second Control+C ends it by the signal" 130 "$status"
expect "nothing is said" "" "$(cat "$tmp/out")"
expect "nothing is saved" "no" "$([ -e "$tmp/twice.dat" ] && echo yes || echo no)"

# Without interrupts the same run trains all four messages.
start "$tmp/all.dat"
printf 'Subject: stdin\n\nfromstdin\n' >&3
exec 3>&-
status=0
wait "$pid" || status=$?
pid=
expect "an uninterrupted run succeeds" 0 "$status"
expect "and trains everything" "Trained 4 messages as spam." "$(cat "$tmp/out")"

[ "$failures" = 0 ] && echo "all checks passed"
exit $((failures != 0))
