#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each for SECONDS (default 60)
# on its seed corpus in fuzz/corpus/<target>. Inputs found along the way go to
# build-fuzz/corpus/<target> (kept between runs), crashes to build-fuzz/artifacts/<target>/.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]. Exits 1 when a target finds a fault.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_codec fuzz_account_codec fuzz_lobby_filter fuzz_hand_lines fuzz_base64 fuzz_picture fuzz_culture_date)
fi

dir=build-fuzz
CXX=clang++-14 CC=clang-14 cmake -S . -B "$dir" -G Ninja -DFOURSETS_FUZZ=ON \
  -DFOURSETS_TESTS=OFF -DFOURSETS_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
cmake --build "$dir" -j "$(( $(nproc) < 6 ? $(nproc) : 6 ))" --target "${targets[@]}"

status=0
for t in "${targets[@]}"; do
  seeds=fuzz/corpus/$t
  work=$dir/corpus/$t
  artifacts=$dir/artifacts/$t
  mkdir -p "$work" "$artifacts"
  dict=()
  if [ -f "fuzz/$t.dict" ]; then
    dict=(-dict="fuzz/$t.dict")
  fi
  echo "== $t (${seconds} s)"
  # stdout and stderr of the code under test are closed (libFuzzer keeps its own output and
  # the sanitizers' reports). A smaller quarantine than AddressSanitizer's default keeps the
  # large, short-lived buffers of the picture decoder from adding up to the memory limit.
  if ! ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=64} "$dir/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$artifacts/" "${dict[@]}" \
      "$work" "$seeds" >"$dir/$t.log" 2>&1; then
    status=1
    echo "$t: FAULT (log $dir/$t.log, input in $artifacts/)"
    tail -n 40 "$dir/$t.log"
  fi
  grep -E "^#[0-9]+ +DONE|stat::number_of_executed_units" "$dir/$t.log" || true
done
exit $status
