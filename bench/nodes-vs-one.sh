#!/usr/bin/env bash
# The rooms within a p99 bound at RATE calls a second per client: one foursets-server with one
# I/O thread on one core, against NODES servers of one thread each on NODES cores of their own
# (the machine's last cores), the load shared out among them by `foursets-load --servers`.
# Prints each sweep's capacity and the ratio. With CLUSTER=1 the NODES servers are nodes of one
# cluster: a redis-server (on the load generator's cores, a free port, nothing saved) holds their
# shared lobby, and every room they create claims its name there. With ONE_THREADS=N the one
# server runs N I/O threads on the N last cores instead (N = NODES: one node against as many
# nodes on the same cores).
# Usage: bench/nodes-vs-one.sh BUILD_DIR [NODES] [SWEEP] [RATE] [SECONDS] [P99_MS]
set -euo pipefail
build=${1:?usage: nodes-vs-one.sh BUILD_DIR [NODES] [SWEEP] [RATE] [SECONDS] [P99_MS]}
nodes=${2:-3}
sweep=${3:-100,200,300,400,600,800,1000,1200,1500}
rate=${4:-10}
seconds=${5:-10}
bound=${6:-10}
server=${SERVER:-$build/server/foursets-server}
load=$build/server/load/foursets-load
cores=$(nproc)
# The servers' pids, in a file: start() runs in a command substitution, whose variables do not
# reach this shell.
pidfile=$(mktemp)
redis_pid=
cleanup() {
  while read -r p; do kill "$p" 2>/dev/null || true; done <"$pidfile"
  : >"$pidfile"
}
trap 'cleanup; rm -f "$pidfile"; [ -n "$redis_pid" ] && kill "$redis_pid" 2>/dev/null || true' EXIT
cluster_args=()

# Starts one server on `cores` (a taskset list) with `threads` I/O threads (1 by default);
# prints its URL.
start() {
  local log
  log=$(mktemp)
  taskset -c "$1" "$server" --threads "${2:-1}" --max-rooms 100000 --max-connections-per-address 100000 \
    --max-rooms-per-address 100000 "${cluster_args[@]}" ${SERVER_ARGS:-} >"$log" 2>&1 &
  echo $! >>"$pidfile"
  while ! grep -q '^listening on' "$log"; do sleep 0.1; done
  echo "ws://127.0.0.1:$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$log")"
  rm -f "$log"
}

capacity() {
  taskset -c "0-$((cores - nodes - 1))" "$load" "$@" --sweep "$sweep" --rate "$rate" \
    --seconds "$seconds" --p99-ms "$bound" --threads "${LOAD_THREADS:-8}" |
    tee -a /dev/stderr | tail -1 | sed -n 's/.*"largest_rooms_within": *\([0-9]*\).*/\1/p'
}

one_threads=${ONE_THREADS:-1}
one=$(start "$((cores - one_threads))-$((cores - 1))" "$one_threads")
single=$(capacity --server "$one")
cleanup
urls=()
if [ "${CLUSTER:-0}" = 1 ]; then
  redis_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  taskset -c "0-$((cores - nodes - 1))" redis-server --port "$redis_port" --bind 127.0.0.1 \
    --save "" --appendonly no >/dev/null 2>&1 &
  redis_pid=$!
  while ! redis-cli -p "$redis_port" ping >/dev/null 2>&1; do sleep 0.1; done
  cluster_args=(--cluster "redis://127.0.0.1:$redis_port")
fi
for ((i = 1; i <= nodes; i++)); do
  urls+=("$(start $((cores - i)))")
done
several=$(capacity --servers "$(IFS=,; echo "${urls[*]}")")
ratio=$(awk -v a="$several" -v b="$single" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
echo "{\"one_node_rooms\": $single, \"one_node_threads\": $one_threads, \"nodes\": $nodes, \"cluster\": ${CLUSTER:-0}, \"nodes_rooms\": $several, \"ratio\": $ratio}"
