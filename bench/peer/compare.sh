#!/usr/bin/env bash
# Runs foursets-server and the peer room server (Colyseus 0.16, installed from the npm registry
# into a scratch directory) one after the other on the same core with the same sweep, and
# prints one table: each step's p99 and server CPU per delivery, each server's largest room
# count within the bound, and their ratio.
# Usage: bench/peer/compare.sh BUILD_DIR RATE SWEEP [SECONDS] [CORE] [P99_MS]
#   e.g. bench/peer/compare.sh build-rel 10 200,400,600,800 10 14
# Clients run on every other core. Scratch directory: $PEER_DIR (default BUILD_DIR/peer).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
rate=$2
sweep=$3
seconds=${4:-10}
core=${5:-0}
bound=${6:-10}
scratch=${PEER_DIR:-$build/peer}
others=$(seq -s, 0 $(($(nproc) - 1)) | tr ',' '\n' | grep -vx "$core" | paste -sd,)

mkdir -p "$scratch"
if [ ! -d "$scratch/node_modules/@colyseus/core" ]; then
  (cd "$scratch" && npm install --no-audit --no-fund --silent \
    @colyseus/core@0.16 @colyseus/ws-transport@0.16 colyseus.js@0.16 >/dev/null)
fi
export NODE_PATH="$scratch/node_modules"

free_port() { node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close();})'; }

# ours: foursets-server with one I/O thread; every load client comes from 127.0.0.1, so the
# per-address caps are raised out of the way
log_ours="$scratch/ours.jsonl"
taskset -c "$core" "$build/server/foursets-server" --threads 1 --port 0 \
  --max-connections-per-address 100000 --max-rooms-per-address 100000 \
  >"$scratch/ours-server.out" &
pid=$!
for _ in $(seq 50); do grep -q listening "$scratch/ours-server.out" && break; sleep 0.1; done
port=$(sed -n 's/listening on .*://p' "$scratch/ours-server.out")
taskset -c "$others" "$build/server/load/foursets-load" --server "ws://127.0.0.1:$port" \
  --sweep "$sweep" --rate "$rate" --seconds "$seconds" --server-pid "$pid" --p99-ms "$bound" \
  | tee "$log_ours" >&2
kill -INT "$pid"; wait "$pid" || true

# the peer
log_peer="$scratch/peer.jsonl"
port=$(free_port)
taskset -c "$core" node "$here/peer-server.js" "$port" >"$scratch/peer-server.out" 2>&1 &
pid=$!
for _ in $(seq 100); do grep -q listening "$scratch/peer-server.out" && break; sleep 0.1; done
taskset -c "$others" node "$here/peer-load.js" --server "ws://127.0.0.1:$port" \
  --sweep "$sweep" --rate "$rate" --seconds "$seconds" --server-pid "$pid" --p99-ms "$bound" \
  | tee "$log_peer" >&2
kill "$pid"; wait "$pid" || true

node - "$log_ours" "$log_peer" "$rate" "$bound" <<'JS'
const fs = require("fs");
const [ours, peer] = process.argv.slice(2, 4).map((f) =>
  fs.readFileSync(f, "utf8").trim().split("\n").map((l) => JSON.parse(l)));
const rate = process.argv[4], bound = process.argv[5];
const steps = (xs) => new Map(xs.filter((x) => x.rooms).map((x) => [x.rooms, x]));
const a = steps(ours), b = steps(peer);
const rooms = [...new Set([...a.keys(), ...b.keys()])].sort((x, y) => x - y);
const cell = (x) => x ? `${x.p99_ms.toFixed(2).padStart(8)} ${String(x.errors).padStart(6)} ${
  (x.server_cpu_s_per_million_deliveries ?? NaN).toFixed(2).padStart(8)}` : " ".repeat(24);
console.log(`rate ${rate}/s per client, p99 bound ${bound} ms; p99 in ms, server CPU in us per delivery`);
console.log(`rooms  | foursets   p99 errors   us/del | peer       p99 errors   us/del`);
for (const r of rooms) console.log(`${String(r).padStart(6)} | ${cell(a.get(r))} | ${cell(b.get(r))}`);
const cap = (xs) => xs.find((x) => "largest_rooms_within" in x).largest_rooms_within;
const ca = cap(ours), cb = cap(peer);
console.log(`largest rooms within the bound: foursets ${ca}, peer ${cb}, ratio ${cb ? (ca / cb).toFixed(2) : "inf"}`);
const cpu = (m, r) => m.get(r)?.server_cpu_s_per_million_deliveries;
const common = rooms.filter((r) => cpu(a, r) && cpu(b, r));
if (common.length) {
  const r = common[common.length - 1];
  console.log(`CPU per delivery at ${r} rooms: foursets ${cpu(a, r).toFixed(2)} us, peer ${cpu(b, r).toFixed(2)} us, ratio ${(cpu(b, r) / cpu(a, r)).toFixed(2)}`);
}
JS
