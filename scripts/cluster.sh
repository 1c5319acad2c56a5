#!/usr/bin/env bash
# A cluster of foursets-server nodes on this machine: a Redis for the shared lobby, a PostgreSQL
# for accounts (initdb in a folder of its own) and three nodes, all in one folder, and stops
# them again.
#
# Usage: scripts/cluster.sh start [BUILD_DIR] | stop | status
#   BUILD_DIR (default build) holds server/foursets-server. The folder is $FOURSETS_CLUSTER_DIR
#   (default /tmp/foursets-cluster); ports: Redis 6390, PostgreSQL 5440, the nodes 7450, 7451
#   and 7452 (ws://127.0.0.1:PORT) with their metrics on 9450, 9451 and 9452 (REDIS_PORT,
#   PG_PORT and NODE_PORT, the first node's, move them).
# PostgreSQL refuses to run as root: as root, it runs as the user postgres (runuser).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${FOURSETS_CLUSTER_DIR:-/tmp/foursets-cluster}
redis_port=${REDIS_PORT:-6390}
pg_port=${PG_PORT:-5440}
first=${NODE_PORT:-7450}
node_ports=("$first" $((first + 1)) $((first + 2)))
metrics_ports=($((first + 2000)) $((first + 2001)) $((first + 2002)))
pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)

as_pg() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

wait_for() {  # wait_for WHAT COMMAND...: up to 20 s for the command to succeed
  local what=$1
  shift
  for _ in $(seq 200); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  echo "error: $what did not come up (see $dir)" >&2
  return 1
}

start() {
  local build=${1:-build}
  local server=$build/server/foursets-server
  [ -x "$server" ] || { echo "error: no $server (build it first)" >&2; exit 1; }
  [ -n "$pg_bin" ] || { echo "error: PostgreSQL is not installed (scripts/install-deps.sh)" >&2; exit 1; }
  mkdir -p "$dir"
  [ -f "$dir/redis.pid" ] && { echo "error: a cluster runs in $dir already (stop it first)" >&2; exit 1; }

  redis-server --port "$redis_port" --bind 127.0.0.1 --save "" --appendonly no \
    --dir "$dir" --daemonize yes --pidfile "$dir/redis.pid" --logfile "$dir/redis.log"
  wait_for Redis redis-cli -p "$redis_port" ping

  if [ ! -f "$dir/pg/PG_VERSION" ]; then
    mkdir -p "$dir/pg"
    [ "$(id -u)" -eq 0 ] && chown postgres "$dir" "$dir/pg"
    as_pg "$pg_bin/initdb" -D "$dir/pg" -U foursets --auth=trust >"$dir/initdb.log"
  fi
  as_pg "$pg_bin/pg_ctl" -D "$dir/pg" -l "$dir/pg/postgres.log" \
    -o "-p $pg_port -k $dir/pg -c listen_addresses=127.0.0.1" start >/dev/null
  wait_for PostgreSQL as_pg "$pg_bin/pg_isready" -h 127.0.0.1 -p "$pg_port"
  as_pg "$pg_bin/psql" -h 127.0.0.1 -p "$pg_port" -U foursets -d postgres -tAc \
    "SELECT 1 FROM pg_database WHERE datname = 'foursets'" | grep -q 1 ||
    as_pg "$pg_bin/createdb" -h 127.0.0.1 -p "$pg_port" -U foursets foursets

  # Accounts in PostgreSQL where this server keeps them there; otherwise each node keeps its
  # own SQLite file (accounts are then not shared between the nodes).
  local accounts_shared=no
  "$server" --help | grep -q 'postgresql://' && accounts_shared=yes
  for i in "${!node_ports[@]}"; do
    local accounts=$dir/node$i-accounts.sqlite
    [ "$accounts_shared" = yes ] &&
      accounts="postgresql://foursets@127.0.0.1:$pg_port/foursets"
    nohup "$server" --port "${node_ports[$i]}" --metrics-port "${metrics_ports[$i]}" \
      --cluster "redis://127.0.0.1:$redis_port" --public-url "ws://127.0.0.1:${node_ports[$i]}" \
      --accounts "$accounts" --drain-seconds 30 >"$dir/node$i.log" 2>&1 &
    echo $! >"$dir/node$i.pid"
  done
  for i in "${!node_ports[@]}"; do
    wait_for "node $i" grep -q '^cluster: node .* in the cluster' "$dir/node$i.log"
    echo "node $i: ws://127.0.0.1:${node_ports[$i]} (metrics http://127.0.0.1:${metrics_ports[$i]}/metrics)"
  done
  echo "redis://127.0.0.1:$redis_port, postgresql://foursets@127.0.0.1:$pg_port/foursets" \
    "(accounts shared: $accounts_shared); logs in $dir"
}

alive() {  # alive PIDFILE: the process the file names runs
  [ -f "$1" ] && kill -0 "$(cat "$1")" 2>/dev/null
}

wait_gone() {  # wait_gone PID TENTHS: whether the process ended within TENTHS tenths of a second
  for _ in $(seq "$2"); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  ! kill -0 "$1" 2>/dev/null
}

stop() {
  # SIGTERM drains: a node's running rooms may go on for up to 30 s, then it leaves the cluster
  # (which needs Redis still up). A node still there after 35 s is killed.
  local files=()
  for f in "$dir"/node*.pid; do
    [ -f "$f" ] || continue
    files+=("$f")
    kill "$(cat "$f")" 2>/dev/null || true
  done
  for f in "${files[@]}"; do
    local pid
    pid=$(cat "$f")
    if ! wait_gone "$pid" 350; then
      echo "warning: $(basename "$f" .pid) did not end after 35 s: killed" >&2
      kill -KILL "$pid" 2>/dev/null || true
      wait_gone "$pid" 50 || { echo "error: pid $pid does not end" >&2; exit 1; }
    fi
    rm -f "$f"
  done
  if [ -n "$pg_bin" ] && [ -f "$dir/pg/postmaster.pid" ]; then
    as_pg "$pg_bin/pg_ctl" -D "$dir/pg" -m fast -w stop >/dev/null || true
  fi
  if [ -f "$dir/redis.pid" ]; then
    local pid
    pid=$(cat "$dir/redis.pid")
    kill "$pid" 2>/dev/null || true
    wait_gone "$pid" 100 || { echo "error: Redis (pid $pid) does not end" >&2; exit 1; }
    rm -f "$dir/redis.pid"
  fi
  echo "stopped (data kept in $dir)"
}

# What runs of the cluster in $dir: its own processes (by their pid files), not whatever else
# answers on the ports.
status() {
  for i in "${!node_ports[@]}"; do
    printf 'node %s: ' "$i"
    if alive "$dir/node$i.pid"; then
      curl -s --max-time 5 "http://127.0.0.1:${metrics_ports[$i]}/healthz" ||
        echo "running (pid $(cat "$dir/node$i.pid")), /healthz does not answer"
    elif [ -f "$dir/node$i.pid" ]; then
      echo "down (ended by itself; see $dir/node$i.log)"
    else
      echo "stopped"
    fi
  done
  printf 'redis: '
  if alive "$dir/redis.pid"; then
    redis-cli -p "$redis_port" ping 2>/dev/null || echo "running, does not answer"
  else
    echo "stopped"
  fi
  printf 'postgresql: '
  if [ -n "$pg_bin" ] && [ -f "$dir/pg/postmaster.pid" ] &&
    kill -0 "$(head -1 "$dir/pg/postmaster.pid")" 2>/dev/null; then
    if as_pg "$pg_bin/pg_isready" -h 127.0.0.1 -p "$pg_port" >/dev/null 2>&1; then echo up; else echo "running, does not answer"; fi
  else
    echo "stopped"
  fi
}

case "${1:-}" in
  start) start "${2:-build}" ;;
  stop) stop ;;
  status) status ;;
  *) echo "usage: scripts/cluster.sh start [BUILD_DIR] | stop | status" >&2; exit 2 ;;
esac
