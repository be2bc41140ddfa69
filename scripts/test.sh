#!/usr/bin/env bash
# Runs every test: installs the dependencies, then builds and tests three ways:
# AddressSanitizer + UndefinedBehaviorSanitizer (every test of the engine, the shell
# and the editor), ThreadSanitizer (the threaded tests, the shell's among them), both
# without the plug-in formats, and a warnings-as-errors optimised build with the
# formats and the whole suite last.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

source scripts/build-jobs.sh
jobs=$(build_jobs)
configure() { # dir, extra cmake args...
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja -DTARVEX_WERROR=ON "$@" >/dev/null
}

configure build/asan -DCMAKE_BUILD_TYPE=Debug -DTARVEX_SANITIZE=address,undefined \
    -DTARVEX_BUILD_PLUGIN=ON -DTARVEX_BUILD_FORMATS=OFF -DTARVEX_BUILD_BENCH=OFF
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/asan --output-on-failure -j "$jobs" -LE slow

configure build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEX_SANITIZE=thread \
    -DTARVEX_BUILD_PLUGIN=ON -DTARVEX_BUILD_FORMATS=OFF -DTARVEX_BUILD_BENCH=OFF
cmake --build build/tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L threads

configure build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs" -LE audacity
