#!/usr/bin/env bash
# Installs every Debian 12 package the project builds, tests or runs with.
# Idempotent and non-interactive; uses sudo when not run as root.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang-format
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # fuzzing (scripts/fuzz.sh)
  clang-14 libclang-rt-14-dev libfuzzer-14-dev
  # engine layer and stores
  libsodium-dev libsqlite3-dev libstb-dev libjpeg62-turbo-dev
  # command line, wire format, room server
  libcli11-dev nlohmann-json3-dev libboost-dev
  # wss:// (TLS) and the test certificates
  libssl-dev openssl
  # window, text, sound
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev fonts-dejavu-core
  # window tests
  xvfb xauth
  # several server nodes: the shared lobby in Redis, accounts in PostgreSQL (their tests start
  # real servers of both)
  redis-server libhiredis-dev postgresql libpqxx-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
