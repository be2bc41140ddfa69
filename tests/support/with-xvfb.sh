#!/usr/bin/env bash
# Runs a command on a private virtual X display with the openbox window manager (JUCE 7's
# first window dies with BadAtom on a bare Xvfb), then stops both. Listing the tests needs
# no display and runs the command directly. TARVEX_XVFB_SCREEN sets the screen (default 1280x800x24).
# Usage: with-xvfb.sh <command> [arguments...]
set -u
for arg in "$@"; do
    if [ "$arg" = "--gtest_list_tests" ]; then
        exec "$@"
    fi
done
command -v Xvfb >/dev/null || { echo "FAIL: Xvfb is missing (install xvfb)"; exit 1; }
command -v openbox >/dev/null || { echo "FAIL: openbox is missing (install openbox)"; exit 1; }

# A display of its own, well away from :0: a JUCE program started without DISPLAY talks to :0, and must
# not find (and lose) this one. Parallel runs may pick the same number; the loser tries another.
fdfile=$(mktemp)
xvfb=""
number=""
for _ in $(seq 1 20); do
    candidate=$((100 + RANDOM % 900))
    [ -e "/tmp/.X${candidate}-lock" ] && continue
    : >"$fdfile"
    Xvfb ":$candidate" -displayfd 3 -screen 0 "${TARVEX_XVFB_SCREEN:-1280x800x24}" -nolisten tcp 3>"$fdfile" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 1 200); do
        [ -s "$fdfile" ] && break
        kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.02
    done
    if [ -s "$fdfile" ]; then
        number=$candidate
        break
    fi
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
done
rm -f "$fdfile"
if [ -z "$number" ]; then
    echo "FAIL: Xvfb did not start"; exit 1
fi
export DISPLAY=":$number"
unset WAYLAND_DISPLAY
# openbox owns the window-manager selection once it is ready to manage windows. On a loaded machine
# (the whole suite in parallel, sanitizer builds) that can take seconds, and now and then openbox
# gives up at start; a window made before a window manager runs dies with BadAtom, so wait for it
# (up to 60 s), start it again if it ended, and say so if it never comes.
wmlog=$(mktemp)
wm=""
wm_ready=""
for _ in 1 2 3; do
    openbox --sm-disable >"$wmlog" 2>&1 &
    wm=$!
    for _ in $(seq 1 1200); do
        if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
            wm_ready=1
            break
        fi
        kill -0 "$wm" 2>/dev/null || break
        sleep 0.05
    done
    [ -n "$wm_ready" ] && break
    kill "$wm" 2>/dev/null
    wait "$wm" 2>/dev/null
done
if [ -z "$wm_ready" ]; then
    echo "FAIL: openbox did not start managing display :$number:"
    cat "$wmlog"
    rm -f "$wmlog"
    kill "$wm" "$xvfb" 2>/dev/null
    wait "$wm" "$xvfb" 2>/dev/null
    exit 1
fi
rm -f "$wmlog"

"$@"
status=$?
kill "$wm" "$xvfb" 2>/dev/null
wait "$wm" "$xvfb" 2>/dev/null
exit $status
