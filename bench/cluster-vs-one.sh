#!/usr/bin/env bash
# Three nodes joined in one cluster against one server alone: the rooms within a p99 bound at
# RATE calls a second per client (foursets-load), one core each, and what the cluster's
# bookkeeping costs per room created and per room list (bench_cluster_bookkeeping).
#
# The server alone runs one I/O thread on one core. The NODES nodes run one I/O thread each on
# cores of their own, started as scripts/cluster.sh starts them (--cluster on a redis-server
# of their own, --public-url, --metrics-port, --drain-seconds), each waited for until it is in
# the cluster; foursets-load --servers shares the rooms out among them. The load and the
# redis-server run on the other cores. Runs RUNS pairs (alone, then the cluster) and prints
# each pair, each node's figures at the cluster's largest step within the bound, and the
# medians of both with their ratio; then, unless BOOKKEEPING=0, the bookkeeping figures (the
# program on the load's cores, its servers on the nodes' cores).
#
# Usage: bench/cluster-vs-one.sh BUILD_DIR [SWEEP] [RATE] [SECONDS] [P99_MS]
#   CPUS (a taskset list, default every core) are the cores used: the nodes on its last NODES
#   (default 3), the server alone on the last one; RUNS (default 1), LOAD_THREADS (default 8)
#   and SERVER_ARGS (added to every server) as in bench/nodes-vs-one.sh; CLUSTER_SWEEP (default
#   SWEEP) is the cluster's sweep, so that each may start near its bound. INDEPENDENT=1 also
#   sweeps, in each run, NODES servers that are not joined (no Redis), on the nodes' cores.
#   BUILD_DIR needs -DFOURSETS_BENCH=ON for the bookkeeping figures.
set -euo pipefail
build=${1:?usage: cluster-vs-one.sh BUILD_DIR [SWEEP] [RATE] [SECONDS] [P99_MS]}
sweep=${2:-100,200,300,400,500,600,700,800,900,1000,1200}
rate=${3:-10}
seconds=${4:-10}
bound=${5:-10}
nodes=${NODES:-3}
runs=${RUNS:-1}
server=${SERVER:-$build/server/foursets-server}
load=$build/server/load/foursets-load
bookkeeping=$build/bench/bench_cluster_bookkeeping

# The cores of CPUS, one a line.
mapfile -t cores < <(python3 - "${CPUS:-0-$(($(nproc) - 1))}" <<'EOF'
import sys
for part in sys.argv[1].split(","):
    a, _, b = part.partition("-")
    for c in range(int(a), int(b or a) + 1):
        print(c)
EOF
)
if ((${#cores[@]} < nodes + 1)); then
  echo "error: CPUS has ${#cores[@]} cores; the nodes and the load need $((nodes + 1))" >&2
  exit 2
fi
node_cores=("${cores[@]: -$nodes}")
load_cores=$(IFS=,; echo "${cores[*]:0:${#cores[@]}-$nodes}")
node_list=$(IFS=,; echo "${node_cores[*]}")
work=$(mktemp -d)
pids=()
stop_all() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  pids=()
}
trap 'stop_all; rm -rf "$work"' EXIT

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# start_server NAME CORE READY_LINE ARGS...: one server of one I/O thread on CORE, waited for
# until its output has a line that matches READY_LINE (a grep pattern).
start_server() {
  local name=$1 core=$2 ready=$3
  shift 3
  taskset -c "$core" "$server" --threads 1 --max-rooms 100000 --max-connections-per-address 100000 \
    --max-rooms-per-address 100000 "$@" ${SERVER_ARGS:-} >"$work/$name.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  while ! grep -q "$ready" "$work/$name.log"; do
    kill -0 "$pid" 2>/dev/null || { cat "$work/$name.log" >&2; exit 1; }
    sleep 0.1
  done
}

# sweep OUTPUT STEPS LOAD_ARGS...: runs the load's sweep of STEPS, its lines in OUTPUT (and on
# stderr).
sweep() {
  local out=$1 steps=$2
  shift 2
  taskset -c "$load_cores" "$load" "$@" --sweep "$steps" --rate "$rate" --seconds "$seconds" \
    --p99-ms "$bound" --threads "${LOAD_THREADS:-8}" | tee "$out" >&2
}

# The capacity of a sweep's output, and with several servers each one's line at that step.
summarise() {
  python3 - "$1" "$2" <<'EOF'
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1]) if l.startswith("{")]
capacity = lines[-1]["largest_rooms_within"]
nodes = []
pending = []
for l in lines[:-1]:
    if "server" in l:
        pending.append(l)
        continue
    if l["rooms"] == capacity:
        nodes = pending
    pending = []
out = {"side": sys.argv[2], "rooms": capacity}
if nodes:
    out["nodes"] = [{"server": n["server"], "rooms": n["rooms"], "p99_ms": n["p99_ms"],
                     "p50_ms": n["p50_ms"]} for n in nodes]
print(json.dumps(out))
EOF
}

alone=()
independent=()
cluster=()
for ((run = 1; run <= runs; ++run)); do
  port=$(free_port)
  start_server alone "${node_cores[0]}" '^listening on' --port "$port"
  sweep "$work/alone.out" "$sweep" --server "ws://127.0.0.1:$port"
  stop_all
  line=$(summarise "$work/alone.out" alone)
  echo "$line"
  alone+=("$(echo "$line" | python3 -c 'import json,sys; print(json.load(sys.stdin)["rooms"])')")
  sleep 2

  if [ "${INDEPENDENT:-0}" = 1 ]; then
    urls=()
    for ((i = 0; i < nodes; ++i)); do
      port=$(free_port)
      start_server "node$i" "${node_cores[$i]}" '^listening on' --port "$port"
      urls+=("ws://127.0.0.1:$port")
    done
    sweep "$work/independent.out" "${CLUSTER_SWEEP:-$sweep}" --servers "$(IFS=,; echo "${urls[*]}")"
    stop_all
    line=$(summarise "$work/independent.out" independent)
    echo "$line"
    independent+=("$(echo "$line" | python3 -c 'import json,sys; print(json.load(sys.stdin)["rooms"])')")
    sleep 2
  fi

  redis_port=$(free_port)
  taskset -c "$load_cores" redis-server --port "$redis_port" --bind 127.0.0.1 --save "" \
    --appendonly no --dir "$work" >"$work/redis.log" 2>&1 &
  pids+=("$!")
  until redis-cli -p "$redis_port" ping >/dev/null 2>&1; do sleep 0.1; done
  urls=()
  for ((i = 0; i < nodes; ++i)); do
    port=$(free_port)
    start_server "node$i" "${node_cores[$i]}" '^cluster: node .* in the cluster' --port "$port" \
      --metrics-port "$(free_port)" --cluster "redis://127.0.0.1:$redis_port" \
      --public-url "ws://127.0.0.1:$port" --drain-seconds 30
    urls+=("ws://127.0.0.1:$port")
  done
  sweep "$work/cluster.out" "${CLUSTER_SWEEP:-$sweep}" --servers "$(IFS=,; echo "${urls[*]}")"
  stop_all
  line=$(summarise "$work/cluster.out" cluster)
  echo "$line"
  cluster+=("$(echo "$line" | python3 -c 'import json,sys; print(json.load(sys.stdin)["rooms"])')")
  sleep 2
done
python3 - "${alone[*]}" "${cluster[*]}" "$nodes" "$rate" "$bound" "${independent[*]:-}" <<'EOF'
import json, statistics, sys
alone = [int(x) for x in sys.argv[1].split()]
cluster = [int(x) for x in sys.argv[2].split()]
independent = [int(x) for x in sys.argv[6].split()]
a, c = statistics.median(alone), statistics.median(cluster)
out = {"alone_rooms": alone, "cluster_rooms": cluster, "nodes": int(sys.argv[3]),
       "rate": float(sys.argv[4]), "p99_ms_bound": float(sys.argv[5]),
       "alone_median": a, "cluster_median": c, "ratio": round(c / a, 2) if a else None}
if independent:
    i = statistics.median(independent)
    out.update({"independent_rooms": independent, "independent_median": i,
                "independent_ratio": round(i / a, 2) if a else None})
print(json.dumps(out))
EOF

if [ "${BOOKKEEPING:-1}" = 1 ]; then
  if [ ! -x "$bookkeeping" ]; then
    echo "error: no $bookkeeping (configure BUILD_DIR with -DFOURSETS_BENCH=ON)" >&2
    exit 1
  fi
  # The program's servers inherit its cores: they go on the nodes' cores, the program (the
  # clients) and its redis-server stay on the load's.
  SERVER_CORES=$node_list taskset -c "$load_cores" "$bookkeeping" ${BOOKKEEPING_ARGS:-}
fi
