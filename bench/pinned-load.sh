# Sourced by the bench scripts that pin a server and its load to separate cores.
#
# pinned_load BINARY THREADS LOAD_ARGS...: starts the foursets-server BINARY with THREADS I/O
# threads on the last THREADS cores of CORES (FIRST-LAST, the whole machine by default; with
# SERVER_ARGS added), runs foursets-load (`$load`) against it on the cores of CORES before
# those with LOAD_ARGS, `--server-pid` and `--threads ${LOAD_THREADS:-the load's cores}`,
# prints the load's output (a line per run, then the summary; also copied to standard error)
# and stops the server. Exits the script if the server does not start or CORES leaves the load no core.
pinned_load() {
  local binary=$1 n=$2 low high first log pid port
  shift 2
  low=${CORES:-0-$(($(nproc) - 1))}
  high=${low#*-}
  low=${low%-*}
  first=$((high + 1 - n))
  if ((first <= low)); then
    echo "pinned_load: CORES=$low-$high leaves no core for the load beside $n for the server" >&2
    exit 1
  fi
  log=$(mktemp)
  taskset -c "$first-$high" "$binary" --threads "$n" --max-rooms 100000 \
    --max-connections-per-address 100000 --max-rooms-per-address 100000 ${SERVER_ARGS:-} >"$log" 2>&1 &
  pid=$!
  while ! grep -q '^listening on' "$log"; do
    kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; exit 1; }
    sleep 0.1
  done
  port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$log")
  taskset -c "$low-$((first - 1))" "$load" --server "ws://127.0.0.1:$port" "$@" --server-pid "$pid" \
    --threads "${LOAD_THREADS:-$((first - low))}" | tee -a /dev/stderr
  kill "$pid"
  wait "$pid" || true
  rm -f "$log"
}
