#!/usr/bin/env bash
# Installs what the project needs, checks the formatting, builds the test build (warnings as
# errors, AddressSanitizer and UndefinedBehaviorSanitizer), runs every test, then builds the fuzz
# targets with clang and runs each for a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/check-format.sh
./scripts/build.sh build-test -DCMAKE_BUILD_TYPE=Debug -DFOURSETS_STRICT=ON
ctest --test-dir build-test -j "$(nproc)" --output-on-failure --timeout 300
./scripts/fuzz.sh 3
