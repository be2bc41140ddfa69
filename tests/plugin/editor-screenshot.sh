#!/usr/bin/env bash
# Opens the editor in real windows on a 1920 x 1080 virtual X display with the openbox window
# manager and checks X screenshots of them (ImageMagick's import): the Standalone at 100 %,
# 150 % and 200 % interface scale, then the VST3 in the project's JUCE-hosted test host, where
# real mouse events (xdotool) also drag a knob as the host sees it. Fails when the
# editor draws nothing, or at the wrong size, or the drag does not reach the host.
# Usage: editor-screenshot.sh <Standalone executable> <host test executable> <HOME with the
#        installed plug-ins> <folder for the screenshots>
set -euo pipefail
app=$1
host=$2
home=$3
shots=$4
mkdir -p "$shots"
for tool in xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done

# Our own 1920 x 1080 display with openbox, away from :0 (tests/support/with-xvfb.sh).
if [ -z "${TARVEX_ON_XVFB:-}" ]; then
    TARVEX_ON_XVFB=1 TARVEX_XVFB_SCREEN=1920x1080x24 exec bash "$(dirname "$0")/../support/with-xvfb.sh" \
        bash "$0" "$@"
fi

prefs_dir="$home/.config/Orvell/Tarvex 6"
mkdir -p "$prefs_dir"
status=0
for scale in 100 150 200; do
    width=$((768 * scale / 100))
    height=$((268 * scale / 100))
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="InterfaceScale" val="%d"/>\n</PROPERTIES>\n' \
        "$scale" >"$prefs_dir/Tarvex 6 Prefs.xml"
    HOME="$home" "$app" >"$shots/standalone-$scale.log" 2>&1 &
    pid=$!
    window=""
    for _ in $(seq 1 300); do # up to 30 s on a loaded machine
        window=$(xdotool search --pid "$pid" --name "Tarvex 6" 2>/dev/null | head -n 1 || true)
        [ -n "$window" ] && break
        sleep 0.1
    done
    if [ -z "$window" ]; then
        echo "FAIL: no Standalone window at $scale %"; kill "$pid" 2>/dev/null || true; status=1; continue
    fi
    # The window is mapped before it is sized and painted: shoot again (every half second, up to
    # 30 s) until the picture passes, and judge the last one.
    shot="$shots/standalone-$scale.png"
    editor="$shots/standalone-editor-$scale.png"
    for _ in $(seq 1 60); do
        shot_width=0; shot_height=0; colours=0; corner=0
        if import -window "$window" "$shot" 2>/dev/null; then
            read -r shot_width shot_height < <(identify -format '%w %h\n' "$shot") || true
        fi
        if [ "$shot_width" -ge "$width" ] && [ "$shot_height" -ge "$height" ]; then
            # The Standalone's own bar sits above the editor: the editor is the bottom width x height
            # of the window's content, centred across.
            x=$(((shot_width - width) / 2))
            y=$((shot_height - height))
            convert "$shot" -crop "${width}x${height}+${x}+${y}" +repage "$editor"
            colours=$(convert "$editor" -format '%k' info:)
            # The far corner of the scaled panel must be drawn too (scaled, not cut): the bottom-right
            # eighth of the editor holds the release knob and its field.
            corner=$(convert "$editor" -crop "$((width / 8))x$((height / 4))+$((width * 7 / 8))+$((height * 3 / 4))" \
                +repage -format '%k' info:)
            [ "$colours" -ge 200 ] && [ "$corner" -ge 20 ] && break
        fi
        sleep 0.5
    done
    kill -INT "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true

    if [ "$shot_width" -lt "$width" ] || [ "$shot_height" -lt "$height" ]; then
        echo "FAIL: the Standalone window is $shot_width x $shot_height at $scale %, smaller than the editor's $width x $height"
        status=1; continue
    fi
    if [ "$colours" -lt 200 ] || [ "$corner" -lt 20 ]; then
        echo "FAIL: the editor at $scale % shows $colours colours ($corner in its far corner): it draws nothing or is cut"
        status=1; continue
    fi
    echo "Standalone at $scale %: editor $width x $height with $colours colours"
done
rm -f "$prefs_dir/Tarvex 6 Prefs.xml"

if ! HOME="$home" TARVEX_SHOT_DIR="$shots" "$host" --gtest_filter='HostedVst3.Editor*'; then
    echo "FAIL: the VST3 test host's editor check"
    status=1
fi
exit $status
