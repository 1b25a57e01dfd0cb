#!/bin/sh
# Prints each test the last ctest run skipped, with the reason the test gave, from CTest's log.
# Usage: tools/skipped.sh <build folder>
set -eu
log="$1/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
awk '
    /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); seen = 0; next }
    /: Skipped$/ { seen = 1; reason = ""; next }
    /^\[  SKIPPED \] / {
        if (seen) printf "skipped %s: %s\n", name, reason == "" ? "no reason given" : reason
        seen = 0
        next
    }
    seen && reason == "" && NF { reason = $0 }
' "$log" | sort -u
