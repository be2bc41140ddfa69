#!/usr/bin/env bash
# Reads a built plug-in library's dynamic symbol table and checks that it exports exactly its
# format's entry points: any other defined dynamic symbol could be bound to another plug-in's
# function or variable of the same name in a host that loads several plug-ins into one process.
# Usage: exports-check.sh <plug-in library> <entry point>...
set -euo pipefail
library=$1
shift
[ -f "$library" ] || { echo "FAIL: no plug-in library at $library"; exit 1; }

# -P prints "name type value size"; versions (name@VERSION) are cut off.
exported=$(nm -D --defined-only -P "$library" | awk '{ sub(/@.*/, "", $1); print $1 }' | sort -u)
failures=0
for name in "$@"; do
    if ! grep -qxF -- "$name" <<<"$exported"; then
        echo "FAIL: entry point $name is not exported"
        failures=$((failures + 1))
    fi
done
unexpected=0
while read -r name; do
    [ -n "$name" ] || continue
    for expected in "$@"; do
        [ "$name" = "$expected" ] && continue 2
    done
    demangled=$(c++filt -- "$name")
    if [ "$demangled" = "$name" ]; then
        echo "FAIL: exports $name"
    else
        echo "FAIL: exports $name ($demangled)"
    fi
    unexpected=$((unexpected + 1))
done <<<"$exported"

if [ "$failures" -ne 0 ] || [ "$unexpected" -ne 0 ]; then
    echo "$(basename "$library"): $unexpected unexpected export(s), $failures missing entry point(s)"
    exit 1
fi
echo "ok: $(basename "$library") exports exactly: $*"
