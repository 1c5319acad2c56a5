#!/usr/bin/env bash
# Builds foursets-server if needed and runs it on the game's default port, 7450 (the game and
# `foursets play-online` connect to ws://127.0.0.1:7450 unless given --server or
# FOURSETS_SERVER). Arguments go to foursets-server, for example --port 7451.
set -euo pipefail
cd "$(dirname "$0")/.."
server=build/server/foursets-server
if [ ! -x "$server" ]; then
  ./scripts/install-deps.sh
  ./scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DFOURSETS_TESTS=OFF -DFOURSETS_BENCH=OFF
fi
exec "$server" --port 7450 "$@"
