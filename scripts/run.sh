#!/usr/bin/env bash
# Installs what the game needs, builds it, and runs it. Arguments go to `foursets`; without
# any, a headless demo runs.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DFOURSETS_TESTS=OFF -DFOURSETS_BENCH=OFF
game=build/src/app/foursets
if [ $# -gt 0 ]; then
  exec "$game" "$@"
fi
echo "== one random deal on the table (local, right, top, left)"
"$game" deal
