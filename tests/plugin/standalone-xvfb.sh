#!/usr/bin/env bash
# Starts the Standalone application under a virtual X display, lets it run for a few
# seconds, asks it to quit (SIGINT, which JUCE's message loop turns into a quit) and
# checks that it exits cleanly and promptly.
# Usage: standalone-xvfb.sh <Standalone executable> <temporary HOME>
set -euo pipefail
app=$1
home=$2
rm -rf "$home"
mkdir -p "$home"
command -v xvfb-run >/dev/null || { echo "FAIL: xvfb-run is missing (install xvfb)"; exit 1; }

log="$home/standalone.log"
pidfile="$home/standalone.pid"
# The application writes its own process id before it starts (exec keeps the id).
HOME="$home" xvfb-run -a -s "-screen 0 1280x800x24" \
    bash -c 'echo $$ >"$1"; exec "$2"' standalone "$pidfile" "$app" >"$log" 2>&1 &
runner=$!

pid=""
for _ in $(seq 1 100); do
    [ -s "$pidfile" ] && pid=$(cat "$pidfile") && break
    sleep 0.1
done
if [ -z "$pid" ]; then
    echo "FAIL: the Standalone did not start"; cat "$log"; wait "$runner" || true; exit 1
fi

sleep 3
if ! kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: the Standalone exited by itself"; cat "$log"; wait "$runner" || true; exit 1
fi

kill -INT "$pid"
for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: the Standalone did not quit within 10 s"; kill -KILL "$pid"; wait "$runner" || true; exit 1
fi

status=0
wait "$runner" || status=$?
if [ "$status" -ne 0 ]; then
    echo "FAIL: the Standalone exited with status $status"; cat "$log"; exit 1
fi
echo "the Standalone started under Xvfb and quit cleanly"
