#!/usr/bin/env bash
# Benchmark of the preload hook (yarrow-run, yarrow-hook.so):
# 1. the time it adds per message: a bare POP3 client (Python's poplib, which reads with recv) fetches
#    every message from a local Dovecot with and without the hook; the stand-in application answers at
#    once, and its share (the verdict round trip, measured inside the hook) is shown apart;
# 2. its cost in a process that does unrelated I/O: dd copying through a pipe in 512-byte blocks with
#    and without the hook (every read and write goes through it).
# Usage: bench/hook_bench.sh [BUILD_DIR] [MESSAGES]   (a release build: build/release)
set -euo pipefail
build=$(cd "${1:-build/release}" && pwd)
count=${2:-300}
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
host_program=$build/tests/e2e/yarrow_proxy_test_host
filter=$build/bin/filter.so
yarrow_run=$build/bin/yarrow-run
[ -x "$host_program" ] && [ -f "$filter" ] && [ -x "$yarrow_run" ] \
  || { echo "build yarrow_proxy_test_host, filter and yarrow-run in $build first"; exit 1; }

source "$source_dir/tests/e2e/proxy_fixture.sh"

corpus=$("$source_dir/scripts/fetch-corpus")
i=0
for f in $(ls "$corpus"/easy-ham-1/*.txt "$corpus"/spam-1/*.txt | head -n "$count"); do
  i=$((i + 1))
  cp "$f" "$maildir/new/$i.bench:2,"
done
bytes=$(cat "$maildir"/new/* | wc -c)

server_port=$(free_port)
start_dovecot plain no "$server_port" 0
export YARROW_HOOK_PORTS=$server_port YARROW_PROXY_VERDICT_TIMES_FILE=$tmp/verdict-times
start_host YARROW_PROXY_PORT="$(free_port)"

cat > "$tmp/fetch.py" <<'PY'
import poplib, sys, time
started = time.monotonic()
box = poplib.POP3("127.0.0.1", int(sys.argv[1]))
box.user("alice"); box.pass_("secret")
count = len(box.list()[1])
for n in range(1, count + 1):
    box.retr(n)
box.quit()
print(int((time.monotonic() - started) * 1e6))
PY
best_us() {  # command...; the best of 5 runs in microseconds
  local best=999999999999 run took
  for run in 1 2 3 4 5; do
    took=$("$@")
    [ "$took" -lt "$best" ] && best=$took
  done
  echo "$best"
}
direct=$(best_us python3 "$tmp/fetch.py" "$server_port")
rm -f "$tmp/verdict-times"
hooked=$(best_us "$yarrow_run" python3 "$tmp/fetch.py" "$server_port")
verdict_us=$(sort -n "$tmp/verdict-times" | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')

dd_us() {  # [launcher]: the CPU time (user + system) of dd copying 200 MB in 512-byte blocks through a
           # pipe, in microseconds; CPU time, since the wall time on a busy machine is mostly waiting
  local TIMEFORMAT='%3U %3S' times
  times=$({ time { dd if=/dev/zero bs=512 count=400000 status=none | ${1:-} dd of=/dev/null bs=512 status=none; }; } 2>&1)
  awk '{printf "%d\n", ($1 + $2) * 1000000}' <<<"$times"
}
plain_dd=$(best_us dd_us)
hooked_dd=$(best_us dd_us "$yarrow_run")

awk -v n="$i" -v bytes="$bytes" -v direct="$direct" -v hooked="$hooked" -v verdict="$verdict_us" \
    -v plain_dd="$plain_dd" -v hooked_dd="$hooked_dd" 'BEGIN {
  printf "hook_bench: %d messages, %.1f MiB, fetched by poplib in one session (best of 5)\n", n, bytes / 1048576
  printf "  without the hook:               %8.1f ms\n", direct / 1000
  printf "  through yarrow-run:             %8.1f ms\n", hooked / 1000
  printf "  added per message:              %8.3f ms\n", (hooked - direct) / n / 1000
  printf "    of which the verdict (p50):   %8.3f ms\n", verdict / 1000
  printf "    the hook itself:              %8.3f ms\n", ((hooked - direct) / n - verdict) / 1000
  printf "unrelated I/O: dd, 400000 reads and writes of 512 bytes through a pipe, CPU time (best of 5)\n"
  printf "  without the hook: %8.1f ms   through yarrow-run: %8.1f ms   (%+.1f %%)\n", plain_dd / 1000,
         hooked_dd / 1000, (hooked_dd - plain_dd) * 100 / plain_dd
}'
