#!/usr/bin/env bash
# Installs what the game needs, builds it, and runs it. Arguments go to `foursets`; without
# any, the game opens its window where there is a display, and otherwise plays one offline match
# headless (`foursets sim --matches 1`).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DFOURSETS_TESTS=OFF -DFOURSETS_BENCH=OFF
game=build/src/app/foursets
if [ $# -gt 0 ]; then
  exec "$game" "$@"
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$game"
fi
echo "== no display: one offline match played headless (foursets sim --matches 1)"
exec "$game" sim --matches 1
