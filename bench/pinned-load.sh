# Sourced by the bench scripts that pin a server and its load to separate cores.
#
# pinned_load BINARY THREADS LOAD_ARGS...: starts the foursets-server BINARY with THREADS I/O
# threads on the machine's last THREADS cores (with SERVER_ARGS added), runs foursets-load
# (`$load`) against it on the other cores with LOAD_ARGS, `--server-pid` and
# `--threads ${LOAD_THREADS:-8}`, copies the load's output to standard error, prints its last
# line (the summary) and stops the server. Exits the script if the server does not start.
pinned_load() {
  local binary=$1 n=$2 first log pid port cores
  shift 2
  cores=$(nproc)
  first=$((cores - n))
  log=$(mktemp)
  taskset -c "$first-$((cores - 1))" "$binary" --threads "$n" --max-rooms 100000 \
    --max-connections-per-address 100000 --max-rooms-per-address 100000 ${SERVER_ARGS:-} >"$log" 2>&1 &
  pid=$!
  while ! grep -q '^listening on' "$log"; do
    kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; exit 1; }
    sleep 0.1
  done
  port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$log")
  taskset -c "0-$((first - 1))" "$load" --server "ws://127.0.0.1:$port" "$@" --server-pid "$pid" \
    --threads "${LOAD_THREADS:-8}" | tee -a /dev/stderr | tail -1
  kill "$pid"
  wait "$pid" || true
  rm -f "$log"
}
