#!/usr/bin/env bash
# Times `foursets arrange -` over random 13-card hands as a whole process and prints the median
# of five runs. Usage: scripts/bench-arrange.sh [BUILD_DIR] [HANDS] [SEED]
# BUILD_DIR defaults to build (a release build: scripts/build.sh build -DCMAKE_BUILD_TYPE=Release).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
hands=${2:-100000}
seed=${3:-1}
bin="$dir/src/app/foursets"
if [ ! -x "$bin" ]; then
  echo "error: $bin not found; build it first" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each hand: the first 13 cards of a seeded shuffle of the pack.
awk -v n="$hands" -v seed="$seed" 'BEGIN {
  srand(seed)
  for (i = 0; i < 52; i++) pack[i] = int(i / 13) "-" (i % 13 + 2)
  for (h = 0; h < n; h++) {
    line = ""
    for (i = 0; i < 13; i++) {
      j = i + int(rand() * (52 - i))
      t = pack[i]; pack[i] = pack[j]; pack[j] = t
      line = line (i ? " " : "") pack[i]
    }
    print line
  }
}' >"$work/hands"

times=()
for run in 1 2 3 4 5; do
  start=$(date +%s.%N)
  "$bin" arrange - <"$work/hands" >"$work/out"
  end=$(date +%s.%N)
  times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')")
done
lines=$(wc -l <"$work/out")
if [ "$lines" -ne "$hands" ]; then
  echo "error: $lines lines printed for $hands hands" >&2
  exit 1
fi
median=$(printf '%s\n' "${times[@]}" | sort -g | sed -n 3p)
printf 'foursets arrange - over %d hands: median of 5 runs %.3f s (runs: %s)\n' \
  "$hands" "$median" "$(printf '%.3f ' "${times[@]}")"
