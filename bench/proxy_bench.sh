#!/usr/bin/env bash
# Benchmark of the mail proxy (filter.so): messages per second retrieved through the proxy from a local
# Dovecot, and the delay the proxy adds per message against retrieving straight from that server.
# The client is a bare POP3 session (all RETRs sent at once, replies read to the end), so the
# figures hold no client's own cost (mpop spends about 10 ms per message storing it).
# The stand-in application answers at once, so the figures are the proxy's own cost (relay, one
# verdict round trip per message, marking), not the classifier's.
# Usage: bench/proxy_bench.sh [BUILD_DIR] [MESSAGES]   (a release build: build/release)
set -euo pipefail
build=$(cd "${1:-build/release}" && pwd)
count=${2:-300}
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
host_program=$build/tests/e2e/yarrow_proxy_test_host
filter=$build/bin/filter.so
[ -x "$host_program" ] && [ -f "$filter" ] || { echo "build yarrow_proxy_test_host and filter in $build first"; exit 1; }

source "$source_dir/tests/e2e/proxy_fixture.sh"

corpus=$("$source_dir/scripts/fetch-corpus")
i=0
for f in $(ls "$corpus"/easy-ham-1/*.txt "$corpus"/spam-1/*.txt | head -n "$count"); do
  i=$((i + 1))
  if [[ $f == */spam-1/* ]]; then
    { printf 'X-Fixture: spam\n'; cat "$f"; } > "$maildir/new/$i.bench:2,"
  else
    cp "$f" "$maildir/new/$i.bench:2,"
  fi
done
bytes=$(cat "$maildir"/new/* | wc -c)

server_port=$(free_port)
start_dovecot plain no "$server_port" 0
proxy_port=$(free_port)
start_host YARROW_PROXY_PORT=$proxy_port

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
commands=$tmp/commands
{ printf 'USER %s\r\nPASS secret\r\n' "@USER@"; for n in $(seq "$i"); do printf 'RETR %d\r\n' "$n"; done; printf 'QUIT\r\n'; } > "$commands"
# One session retrieving every message; the replies go to $tmp/<name>.out.
retrieve_all() {  # name, port, user
  exec 3<>"/dev/tcp/127.0.0.1/$2"
  sed "s/@USER@/$3/" "$commands" >&3
  cat <&3 > "$tmp/$1.out"
  exec 3>&-
  [ "$(grep -c $'^+OK' "$tmp/$1.out")" -ge "$((i + 3))" ] || { echo "$1: not every message arrived" >&2; head -c 600 "$tmp/$1.out" >&2; exit 1; }
}
# The best of a few runs: the least disturbed by the rest of the machine.
best_fetch_ms() {  # name, port, user
  local best=999999999 run start took
  for run in 1 2 3 4 5; do
    start=$(now_ms)
    retrieve_all "$1" "$2" "$3"
    took=$(( $(now_ms) - start ))
    [ "$took" -lt "$best" ] && best=$took
  done
  echo "$best"
}
direct=$(best_fetch_ms direct "$server_port" alice)
proxied=$(best_fetch_ms proxied "$proxy_port" "127.0.0.1:$server_port:alice")

awk -v n="$i" -v bytes="$bytes" -v direct="$direct" -v proxied="$proxied" 'BEGIN {
  printf "proxy_bench: %d messages, %.1f MiB, retrieved in one session (best of 5)\n", n, bytes / 1048576
  printf "  straight from the server: %6d ms  %8.1f messages/s\n", direct, n * 1000 / direct
  printf "  through the proxy:        %6d ms  %8.1f messages/s\n", proxied, n * 1000 / proxied
  printf "  added delay per message:  %8.3f ms\n", (proxied - direct) / n
}'
