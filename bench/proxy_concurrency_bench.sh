#!/usr/bin/env bash
# Benchmark of the proxy under concurrent clients with the real application: 4 mpop clients fetch the
# same 1,000 corpus messages at once from a local Dovecot through yarrowspamfilter's filter.so proxy.
# Reported: the verdict latency as the proxy measures it (from the retrieval's last byte to the
# application's answer; YARROW_PROXY_VERDICT_TIMES_FILE), p50/p99/max over all messages, the wall time,
# and the application's CPU time and peak memory (VmHWM) for the run. Checks that every client stored
# every message.
# Usage: bench/proxy_concurrency_bench.sh [BUILD_DIR] [CLIENTS] [MESSAGES]   (default build/release 4 1000)
set -euo pipefail
build=$(cd "${1:-build/release}" && pwd)
clients=${2:-4} count=${3:-1000}
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
app=$build/bin/yarrowspamfilter yarrow=$build/bin/yarrow filter=$build/bin/filter.so
host_program=/nonexistent  # the fixture's stand-in application is not used here
for f in "$app" "$yarrow" "$filter"; do [ -e "$f" ] || { echo "build $f first"; exit 1; }; done

corpus=$("$source_dir/scripts/fetch-corpus")
source "$source_dir/tests/e2e/proxy_fixture.sh"
app_pid=
stop_app() { [ -n "$app_pid" ] && kill -TERM "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null; app_pid=; }
trap 'stop_app; rm -rf "${data_folder:-/nonexistent}"; cleanup' EXIT

unset "${!YARROW_PROXY_@}"
# YARROW_PROXY_BENCH_FOLDER=/dev/shm puts the user's files (settings saved with fsync per message, the
# stored copies) on tmpfs, to tell the disk's share from the rest.
data_parent=${YARROW_PROXY_BENCH_FOLDER:-$tmp}
data_folder=$(mktemp -d "$data_parent/yarrow-bench-data.XXXXXX")
export XDG_DATA_HOME=$data_folder XDG_CONFIG_HOME=$tmp/config XDG_RUNTIME_DIR=$tmp/run HOME=$tmp/home
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$HOME" && chmod 700 "$XDG_RUNTIME_DIR"

# Trained on other messages than those fetched.
"$yarrow" train --spam $(ls "$corpus"/spam-2/*.txt | head -300) >/dev/null
"$yarrow" train --good $(ls "$corpus"/easy-ham-2/*.txt | head -300) >/dev/null

maildir=$tmp/mail/alice/Maildir
mkdir -p "$maildir"/{cur,new,tmp}
i=0
for f in $(ls "$corpus"/easy-ham-1/*.txt "$corpus"/spam-1/*.txt | awk 'NR % 2 == 1' ; ls "$corpus"/easy-ham-1/*.txt "$corpus"/spam-1/*.txt | awk 'NR % 2 == 0'); do
  [ "$i" -lt "$count" ] || break
  i=$((i + 1))
  cp "$f" "$maildir/new/$i.bench:2,"
done
count=$i
server_port=$(free_port)
start_dovecot plain no "$server_port" 0

proxy_port=$(free_port)
times=$tmp/verdict-times
YARROW_PROXY_PORT=$proxy_port YARROW_PROXY_VERDICT_TIMES_FILE=$times "$app" -minimized >"$tmp/app.log" 2>&1 &
app_pid=$!
for _ in $(seq 300); do
  compgen -G "$XDG_RUNTIME_DIR/yarrowspamfilter/*.sock" >/dev/null && (exec 3<>"/dev/tcp/127.0.0.1/$proxy_port") 2>/dev/null && break
  sleep 0.1
done
ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
start=$(date +%s%N)
fetchers=()
for c in $(seq "$clients"); do
  mpop_fetch "$tmp/client-$c" 127.0.0.1 "$proxy_port" "127.0.0.1:$server_port:alice" > "$tmp/client-$c.out" &
  fetchers+=("$!")
done
for pid in "${fetchers[@]}"; do wait "$pid"; done
wall_ms=$(( ($(date +%s%N) - start) / 1000000 ))
cpu_ms=$(( ($(ticks) - before) * 1000 / hz ))
peak=$(awk '/^VmHWM/ { print $2 " " $3 }' "/proc/$app_pid/status")
rss=$(awk '/^VmRSS/ { print $2 " " $3 }' "/proc/$app_pid/status")
stop_app

stored=0
for c in $(seq "$clients"); do
  n=$(files_in "$tmp/client-$c" | wc -l)
  stored=$((stored + n))
  [ "$n" = "$count" ] || { echo "client $c stored $n of $count messages:"; tail -5 "$tmp/client-$c.out"; }
done
verdicts=$(wc -l < "$times")
echo "$clients clients x $count messages through the proxy with the real application: $stored of $((clients * count)) stored, $verdicts verdicts, wall $wall_ms ms"
sort -n "$times" | awk -v n="$verdicts" '
  { v[NR] = $1 }
  END {
    p50 = v[int((n - 1) * 0.50) + 1]; p99 = v[int((n - 1) * 0.99) + 1];
    printf "verdict latency inside the proxy (last byte of the retrieval to the answer): p50 %.2f ms, p99 %.2f ms, max %.2f ms (goal p99 < 5 ms)\n", p50 / 1000, p99 / 1000, v[n] / 1000
  }'
echo "application: CPU $cpu_ms ms for the run ($(awk -v c="$cpu_ms" -v n="$((clients * count))" 'BEGIN { printf "%.2f", c / n }') ms per message), peak memory (VmHWM) $peak, resident at the end $rss"
[ "$stored" = "$((clients * count))" ]
