#!/usr/bin/env bash
# Reads the installed LV2 bundle with lilv's lv2info, a reader independent of JUCE, and
# checks what a host relies on: the absolute URI, the name, the maker with a real e-mail and web
# site, the parameters with their ranges and defaults, and the latency output.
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
expect "maker's e-mail" "Author Email: +mailto:support@orvell.com\$"
expect "maker's web site" "Author Homepage: +https://orvell.com\$"
expect "latency reported by a port" "Has latency: +yes, reported by port [0-9]+"
expect "latency output port" "Symbol: +latency\$"

# The plugin's own statements as lilv resolved them: ten distinct parameters, each an absolute
# URI below the plug-in's.
described=$(mktemp)
trap 'rm -f "$described"' EXIT
LV2_PATH="$lv2dir" lv2info -p "$described" "$uri" >/dev/null
writable=$(awk '/patch#writable/ {on = 1} on && /<[^>]*>/ {
                    while (match($0, /<[^>]*>/)) { print substr($0, RSTART + 1, RLENGTH - 2); $0 = substr($0, RSTART + RLENGTH) }
                } on && /[;.] *$/ {on = 0}' "$described" | grep -v 'patch#writable' | sort -u)
count=$(grep -c . <<<"$writable" || true)
if [ "$count" -eq 10 ] && ! grep -qv "^$uri:" <<<"$writable"; then
    echo "ok: ten distinct absolute parameters"
else
    echo "FAIL: expected ten distinct parameters under $uri, found $count:"; echo "$writable"
    failures=$((failures + 1))
fi

# Each parameter's label, normalised default and range in the installed description. The defaults
# are factory preset 0 ("Fast Gate") normalised: -40 dB on -72..0 is 0.444444, 30 ms on a
# logarithmic 1..2000 is 0.447473, lookahead 2 of 0..3 is 0.666667, 0 dB on -12..12 is 0.5.
dsp=$(ls "$lv2dir"/*.lv2/dsp.ttl)
while read -r symbol label default; do
    block=$(awk -v head="plug:$symbol" '$0 == head {on = 1} on {print} on && /\. *$/ {exit}' "$dsp")
    label=${label//_/ }
    if grep -q "rdfs:label \"$label\"" <<<"$block" && grep -Eq "lv2:default $default( |;|\$)" <<<"$block" &&
        grep -q "lv2:minimum 0.0" <<<"$block" && grep -q "lv2:maximum 1.0" <<<"$block"; then
        echo "ok: parameter $symbol \"$label\" default $default range 0..1"
    else
        echo "FAIL: parameter $symbol: expected \"$label\" default $default range 0..1 in:"; echo "$block"
        failures=$((failures + 1))
    fi
done <<'TABLE'
tarvex_enable Tarvex_enable 1
tarvex_mon Tarvex_mon 0
gate_thresh Gate_thresh 0.444444
gate_ratio Gate_ratio 1
gate_att Gate_att 0
gate_rel Gate_rel 0.447473
gate_look Gate_look 0.666667
gate_knee Gate_knee 0
tarvex_gain Tarvex_gain 0.5
tarvex_mon_gain Tarvex_mon_gain 0.5
TABLE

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
