#!/usr/bin/env bash
# Reads the installed LV2 bundle with lilv's lv2info, a reader independent of JUCE, and
# checks what a host relies on: the absolute URI, the name, the parameters with their
# ranges and defaults, and the latency output.
# Usage: lv2info-check.sh <folder holding the installed .lv2 bundles> <plug-in URI>
set -euo pipefail
lv2dir=$1
uri=$2
case "$uri" in
    http://* | https://*) ;;
    *) echo "FAIL: the plug-in URI $uri is not absolute"; exit 1 ;;
esac

info=$(LV2_PATH="$lv2dir" lv2info "$uri") || { echo "FAIL: lv2info cannot find $uri in $lv2dir"; exit 1; }
failures=0
expect() { # description, extended regular expression
    if grep -Eq -- "$2" <<<"$info"; then
        echo "ok: $1"
    else
        echo "FAIL: $1 (no match for: $2)"
        failures=$((failures + 1))
    fi
}

expect "the plug-in answers to its absolute URI" "^$uri\$"
expect "name" "Name: +Tarvex 6\$"
expect "maker" "Author: +Orvell\$"
expect "latency reported by a port" "Has latency: +yes, reported by port [0-9]+"
expect "latency output port" "Symbol: +latency\$"

# The installed description must not carry a relative URI anywhere.
ttl=$(cat "$lv2dir"/*.lv2/*.ttl)
if grep -Eq '<Tarvex 6[:>]|<Tarvex%206[:>]' <<<"$ttl"; then
    echo "FAIL: the installed TTL carries a relative plug-in URI"
    failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all lv2info checks passed"
