#!/usr/bin/env bash
# What a delivery costs one foursets-server for each I/O thread count, at the same load per
# thread: ROOMS rooms a thread (200 by default) at RATE calls a second per client, the server
# on that many cores of its own (the last cores of the machine), the load generator on the
# others. The server's CPU time per million deliveries depends less on how busy the rest of
# the machine is than a latency bound does: where it grows with the threads, the threads cost
# each other work. Prints one line per thread count with the medians of RUNS runs (3 by
# default).
# With BASE=PATH (another foursets-server binary) each run is paired with one of BASE, in turn,
# and each line also gives BASE's medians and the ratio of the costs.
# Usage: bench/cores-cost.sh BUILD_DIR [THREADS] [ROOMS] [RATE] [SECONDS]
set -euo pipefail
build=${1:?usage: cores-cost.sh BUILD_DIR [THREADS] [ROOMS] [RATE] [SECONDS]}
threads=${2:-1,2,4,8}
per_thread=${3:-200}
rate=${4:-10}
seconds=${5:-5}
server=${SERVER:-$build/server/foursets-server}
load=$build/server/load/foursets-load
runs=${RUNS:-3}
source "$(dirname "$0")/pinned-load.sh"

# One run of `$1` (a server binary) on `$2` threads: "CPU_PER_MILLION P50 P99 LOAD_CORES".
run() {
  local result
  result=$(pinned_load "$1" "$2" --rooms "$rooms" --rate "$rate" --seconds "$seconds" | tail -1)
  field() { echo "$result" | sed -n "s/.*\"$1\": *\([0-9.]*\).*/\1/p"; }
  echo "$(field server_cpu_s_per_million_deliveries) $(field p50_ms) $(field p99_ms) $(field load_cpu_cores)"
}

# The median of column `$1` of the lines on standard input.
median() {
  awk -v c="$1" '{ print $c }' | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

for n in ${threads//,/ }; do
  rooms=$((per_thread * n))
  mine=
  theirs=
  for ((r = 0; r < runs; ++r)); do
    [ -n "${BASE:-}" ] && theirs+="$(run "$BASE" "$n")"$'\n'
    mine+="$(run "$server" "$n")"$'\n'
  done
  cost=$(printf '%s' "$mine" | median 1)
  line="{\"threads\": $n, \"rooms\": $rooms, \"cpu_s_per_million_deliveries\": $cost"
  line+=", \"p50_ms\": $(printf '%s' "$mine" | median 2), \"p99_ms\": $(printf '%s' "$mine" | median 3)"
  line+=", \"load_cpu_cores\": $(printf '%s' "$mine" | median 4)"
  if [ -n "${BASE:-}" ]; then
    base_cost=$(printf '%s' "$theirs" | median 1)
    line+=", \"base_cpu_s_per_million_deliveries\": $base_cost"
    line+=", \"base_p50_ms\": $(printf '%s' "$theirs" | median 2), \"base_p99_ms\": $(printf '%s' "$theirs" | median 3)"
    line+=$(awk -v a="$cost" -v b="$base_cost" 'BEGIN { if (b > 0) printf ", \"cost_to_base\": %.2f", a / b }')
  fi
  echo "$line}"
done
