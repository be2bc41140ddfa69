#!/usr/bin/env bash
# Sets up a fresh machine, builds Tarvex 6 and installs it for the current user.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j "$(nproc)"
cmake --install build/release
