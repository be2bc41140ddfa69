#!/usr/bin/env bash
# Applies the installed LV2 bundle to a recording in Audacity, as a user would: Audacity runs
# under a virtual X display with a window manager, in a HOME of its own, scans the bundle at its
# first start and is driven through its mod-script-pipe scripting (audacity-apply.py).
# Takes about half a minute; it is kept out of the default run (ctest label "audacity").
# Usage: audacity-xvfb.sh <folder holding the installed .lv2 bundles> <work folder> <plug-in URI>
set -euo pipefail
lv2dir=$1
work=$2
uri=$3
here=$(cd "$(dirname "$0")" && pwd)

# Our own display with openbox, away from :0 (tests/support/with-xvfb.sh).
if [ -z "${TARVEX_ON_XVFB:-}" ]; then
    TARVEX_ON_XVFB=1 TARVEX_XVFB_SCREEN=1600x1000x24 exec bash "$here/../support/with-xvfb.sh" bash "$0" "$@"
fi

for tool in audacity python3 flock; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
done
module=/usr/lib/audacity/modules/mod-script-pipe.so
[ -f "$module" ] || { echo "FAIL: Audacity's $module is missing"; exit 1; }

# mod-script-pipe names its pipes after the user alone, so one Audacity per user can be driven:
# runs of this test wait for each other, and an Audacity the user has open is never touched.
exec 9>"/tmp/tarvex-audacity-test.$(id -u).lock"
flock -w 600 9 || { echo "FAIL: another Audacity test holds the lock"; exit 1; }
if pgrep -u "$(id -u)" -x audacity >/dev/null; then
    echo "FAIL: an Audacity of this user is running; its script pipes would be shared"; exit 1
fi
pipe_to=/tmp/audacity_script_pipe.to.$(id -u)
pipe_from=/tmp/audacity_script_pipe.from.$(id -u)
rm -f "$pipe_to" "$pipe_from" # left by an Audacity that did not exit cleanly

rm -rf "$work"
home=$work/home
mkdir -p "$home/.lv2" "$home/.config/audacity" "$work/tmp"
cp -r "$lv2dir"/*.lv2 "$home/.lv2/"

# Starts without the welcome dialog, with a temporary folder of its own so no other project is
# offered for recovery, and with 32-bit float WAV export so the check sees every bit. The first
# start scans the new bundle with the scripting module off: the scan runs in a second Audacity
# process, which would load the module too and replace the first one's pipes with its own.
# (Audacity treats a module whose date differs from the recorded one as new, and leaves it off.)
write_config() { # module state: 0 off, 1 on
    cat >"$home/.config/audacity/audacity.cfg" <<EOF
PrefsVersion=1.1.1r1
[GUI]
ShowSplashScreen=0
[Version]
Major=3
Minor=2
Micro=4
[Directories]
TempDir=$work/tmp
[Module]
mod-script-pipe=$1
[ModulePath]
mod-script-pipe=$module
[ModuleDateTime]
mod-script-pipe=$(date -r "$module" +%Y-%m-%dT%H:%M:%S)
[FileFormats]
ExportFormat_SF1=65542
[FileFormats/ExportFormat_SF1_Type]
WAV_10000=6
EOF
}

pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -f "$pipe_to" "$pipe_from"
}
trap cleanup EXIT

audacity_pid=""
start_audacity() { # log name
    rm -rf "$work/tmp" && mkdir -p "$work/tmp"
    env -u LV2_PATH HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        audacity >"$work/$1.log" 2>&1 &
    audacity_pid=$!
    pids+=("$audacity_pid")
}
stop_audacity() {
    kill "$audacity_pid" 2>/dev/null || true
    wait "$audacity_pid" 2>/dev/null || true
}
fail_with_screen() { # status
    command -v import >/dev/null && import -window root "$work/screen.png" 2>/dev/null &&
        echo "the screen is in $work/screen.png"
    exit "$1"
}

# 1. The first start scans the bundle.
write_config 0
start_audacity scan
python3 "$here/audacity-apply.py" scan "$home/.config/audacity/pluginregistry.cfg" "$uri" || fail_with_screen $?
stop_audacity

# 2. The second start opens the script pipes; the recording is processed through them.
rm -f "$pipe_to" "$pipe_from"
write_config 1
start_audacity apply
for _ in $(seq 1 120); do
    [ -p "$pipe_to" ] && [ -p "$pipe_from" ] && break
    sleep 0.5
done
if ! [ -p "$pipe_to" ] || ! [ -p "$pipe_from" ]; then
    echo "FAIL: Audacity did not open its script pipes within 60 s"; tail -20 "$work/apply.log"; exit 1
fi
python3 "$here/audacity-apply.py" apply "$work" || fail_with_screen $?
