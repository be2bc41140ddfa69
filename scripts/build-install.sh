#!/usr/bin/env bash
# Sets up a fresh machine, builds Tarvex 6, installs the VST3 into ~/.vst3 and the LV2
# into ~/.lv2, and starts the Standalone application when a display is available.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
source scripts/build-jobs.sh
cmake --build build/release -j "$(build_jobs)"
cmake --install build/release

standalone="build/release/plugin/Tarvex6_artefacts/RelWithDebInfo/Standalone/Tarvex 6"
if [ -n "${DISPLAY:-}" ] && [ -x "$standalone" ]; then
    nohup "$standalone" >/dev/null 2>&1 &
    echo "Started the Tarvex 6 Standalone (pid $!)"
else
    echo "No display: the Standalone is at $standalone"
fi
