#!/usr/bin/env bash
# The rooms one foursets-server holds at RATE calls a second per client within a p99 bound, for
# each I/O thread count: the server on that many cores of its own (the last cores of the
# machine, or of CORES=FIRST-LAST), the load generator on the others. Prints one line per thread
# count with the median of RUNS sweeps (RUNS=1 by default), the ratio to one thread and, for
# each sweep, what was busy at its first step over the bound (or its last step): the busiest
# server thread's cores and the load generator's cores ("rooms/busiest/load" in "runs").
# With BASE=PATH (another foursets-server binary) each sweep of the server is paired with one
# of BASE, run in turn (base, server, base, server ...), and each line also gives BASE's median
# and the ratio between the two, measured under the same load of the machine.
# Usage: bench/cores-curve.sh BUILD_DIR [THREADS] [SWEEP] [RATE] [SECONDS] [P99_MS]
#   THREADS: comma-separated thread counts (1,2,4,8); SWEEP: room counts to try in turn, or one
#   such list per thread count, separated by semicolons (the last one for the counts beyond),
#   so that each count starts near where its bound is broken.
set -euo pipefail
build=${1:?usage: cores-curve.sh BUILD_DIR [THREADS] [SWEEP] [RATE] [SECONDS] [P99_MS]}
threads=${2:-1,2,4,8}
sweep=${3:-200,300,400,600,800,1000,1200,1600,2000,2400,3000,3600,4000,4500}
rate=${4:-10}
seconds=${5:-10}
bound=${6:-10}
server=${SERVER:-$build/server/foursets-server}
load=$build/server/load/foursets-load
runs=${RUNS:-1}
source "$(dirname "$0")/pinned-load.sh"

# One sweep of `$1` (a server binary) on `$2` threads through the room counts `$3`:
# "ROOMS/BUSIEST/LOAD", the rooms within the bound, then the cores of the busiest server thread
# and of the load generator at the first step over the bound (or the last step).
capacity() {
  local result rooms step
  result=$(pinned_load "$1" "$2" --sweep "$3" --rate "$rate" --seconds "$seconds" --p99-ms "$bound")
  rooms=$(echo "$result" | sed -n 's/.*"largest_rooms_within": *\([0-9]*\).*/\1/p')
  step=$(echo "$result" | grep '"p99_ms"' | tail -1)
  echo "$rooms/$(echo "$step" | sed -n 's/.*"server_thread_cores": *\[\([0-9.]*\).*/\1/p')/$(echo "$step" | sed -n 's/.*"load_cpu_cores": *\([0-9.]*\).*/\1/p')"
}

# The median of the room counts of the runs on standard input.
median() {
  tr ' ' '\n' | sed '/^$/d' | cut -d/ -f1 | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

one=
base_one=
IFS=';' read -r -a sweeps <<<"$sweep"
i=0
for n in ${threads//,/ }; do
  steps=${sweeps[$((i < ${#sweeps[@]} ? i : ${#sweeps[@]} - 1))]}
  i=$((i + 1))
  mine=()
  theirs=()
  for ((r = 0; r < runs; ++r)); do
    [ -n "${BASE:-}" ] && theirs+=("$(capacity "$BASE" "$n" "$steps")")
    mine+=("$(capacity "$server" "$n" "$steps")")
  done
  rooms=$(echo "${mine[*]}" | median)
  [ -z "$one" ] && one=$rooms
  line=$(awk -v r="$rooms" -v b="$one" -v n="$n" -v all="${mine[*]}" 'BEGIN {
    printf "{\"threads\": %d, \"largest_rooms_within\": %s, \"runs\": \"%s\", ", n, r, all
    if (b > 0) printf "\"ratio_to_one\": %.2f, \"of_linear\": %.2f", r / b, r / b / n
    else printf "\"ratio_to_one\": null, \"of_linear\": null" }')
  if [ -n "${BASE:-}" ]; then
    base_rooms=$(echo "${theirs[*]}" | median)
    [ -z "$base_one" ] && base_one=$base_rooms
    line+=$(awk -v r="$rooms" -v b="$base_rooms" -v o="$base_one" -v n="$n" -v all="${theirs[*]}" 'BEGIN {
      printf ", \"base_rooms_within\": %s, \"base_runs\": \"%s\", ", b, all
      if (o > 0) printf "\"base_of_linear\": %.2f, ", b / o / n
      if (b > 0) printf "\"to_base\": %.2f", r / b; else printf "\"to_base\": null" }')
  fi
  echo "$line}"
done
