#!/usr/bin/env bash
# The rooms one foursets-server holds at RATE calls a second per client within a p99 bound, for
# each I/O thread count: the server on that many cores of its own (the last cores of the
# machine), the load generator on the others. Prints one line per thread count and the ratio to
# one thread.
# Usage: bench/cores-curve.sh BUILD_DIR [THREADS] [SWEEP] [RATE] [SECONDS] [P99_MS]
#   THREADS: comma-separated thread counts (1,2,4,8); SWEEP: room counts to try in turn.
set -euo pipefail
build=${1:?usage: cores-curve.sh BUILD_DIR [THREADS] [SWEEP] [RATE] [SECONDS] [P99_MS]}
threads=${2:-1,2,4,8}
sweep=${3:-200,300,400,600,800,1000,1200,1600,2000,2400,3000,3600,4000,4500}
rate=${4:-10}
seconds=${5:-10}
bound=${6:-10}
server=${SERVER:-$build/server/foursets-server}
load=$build/server/load/foursets-load
cores=$(nproc)
base=
for n in ${threads//,/ }; do
  first=$((cores - n))
  log=$(mktemp)
  taskset -c "$first-$((cores - 1))" "$server" --threads "$n" --max-rooms 100000 \
    --max-connections-per-address 100000 --max-rooms-per-address 100000 >"$log" 2>&1 &
  pid=$!
  while ! grep -q '^listening on' "$log"; do
    kill -0 "$pid" 2>/dev/null || { cat "$log"; exit 1; }
    sleep 0.1
  done
  port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$log")
  result=$(taskset -c "0-$((first - 1))" "$load" --server "ws://127.0.0.1:$port" \
    --sweep "$sweep" --rate "$rate" --seconds "$seconds" --p99-ms "$bound" --server-pid "$pid" \
    --threads "${LOAD_THREADS:-8}" | tee -a /dev/stderr | tail -1)
  kill "$pid"
  wait "$pid" || true
  rm -f "$log"
  rooms=$(echo "$result" | sed -n 's/.*"largest_rooms_within": *\([0-9]*\).*/\1/p')
  [ -z "$base" ] && base=$rooms
  ratio=$(awk -v r="$rooms" -v b="$base" -v n="$n" 'BEGIN { if (b > 0) printf "%.2f %.2f", r / b, r / b / n; else print "- -" }')
  set -- $ratio
  echo "{\"threads\": $n, \"largest_rooms_within\": $rooms, \"ratio_to_one\": $1, \"of_linear\": $2}"
done
