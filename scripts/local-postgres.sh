#!/usr/bin/env bash
# A local PostgreSQL for foursets-server --accounts, in a folder of its own.
#
#   scripts/local-postgres.sh start DIR [PORT]   initdb DIR (once), start the server on
#                                                127.0.0.1:PORT (default 5433), wait until it
#                                                takes connections, make the database
#                                                "foursets" and print its URI
#   scripts/local-postgres.sh stop DIR           stop it (fast shutdown)
#   scripts/local-postgres.sh uri DIR            print the URI of a started one
#
# The database user is "fs" with trust authentication on 127.0.0.1 only: a folder for a
# developer's machine or a test, not for production. PostgreSQL refuses to run as root, so
# under root the server runs as the user "postgres" (or "nobody"), which then owns DIR.
set -euo pipefail

BIN=/usr/lib/postgresql/15/bin
cmd=${1:-}
dir=${2:-}
if [[ -z "$cmd" || -z "$dir" ]]; then
  sed -n '2,13p' "$0" >&2
  exit 2
fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

as_owner() {
  if [[ $(id -u) -eq 0 ]]; then
    local user=postgres
    id -u "$user" >/dev/null 2>&1 || user=nobody
    chown "$user": "$dir"
    if ! runuser -u "$user" -- test -w "$dir"; then
      echo "$dir: the user $user cannot reach it (a folder above it is closed to others)" >&2
      exit 1
    fi
    runuser -u "$user" -- env LC_ALL=C "$@"
  else
    env LC_ALL=C "$@"
  fi
}

uri() { echo "postgresql://fs@127.0.0.1:$(cat "$dir/port")/foursets"; }

case "$cmd" in
  start)
    port=${3:-5433}
    if [[ ! -f "$dir/data/PG_VERSION" ]]; then
      as_owner "$BIN/initdb" -D "$dir/data" -U fs -A trust -E UTF8 --locale=C >"$dir/initdb.log" 2>&1 ||
        { cat "$dir/initdb.log" >&2; exit 1; }
    fi
    if as_owner "$BIN/pg_ctl" -D "$dir/data" status >/dev/null 2>&1; then
      uri  # running already
      exit 0
    fi
    echo "$port" >"$dir/port"
    as_owner "$BIN/pg_ctl" -D "$dir/data" -l "$dir/postgres.log" -w -t 120 \
      -o "-p $port -k $dir -c listen_addresses=127.0.0.1" start >/dev/null ||
      { tail -20 "$dir/postgres.log" >&2; exit 1; }
    # Up once it answers; pg_ctl -w has waited for that already, this says so for the caller.
    "$BIN/pg_isready" -q -h 127.0.0.1 -p "$port" -U fs -d postgres -t 60
    if ! "$BIN/psql" -h 127.0.0.1 -p "$port" -U fs -d postgres -tAc \
        "SELECT 1 FROM pg_database WHERE datname = 'foursets'" | grep -q 1; then
      "$BIN/createdb" -h 127.0.0.1 -p "$port" -U fs foursets
    fi
    uri
    ;;
  stop)
    [[ -f "$dir/data/postmaster.pid" ]] || exit 0
    as_owner "$BIN/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
    ;;
  uri)
    uri
    ;;
  *)
    echo "unknown command: $cmd (start, stop or uri)" >&2
    exit 2
    ;;
esac
