#!/bin/sh
# Process start of the player against the minimal program: each run is a whole process, from
# exec to its first painted frame (the player headless, one frame, no launch beyond it), the
# two interleaved, the median of RUNS runs each. Prints the figure, ours, the baseline and the
# ratio, and what the dynamic loader does for each: objects loaded and symbol bindings.
# Usage: StartupRatio.sh <build folder> [RUNS]   (RUNS defaults to 21)
set -eu
build="$1"
runs="${2:-21}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The first frame starts the version check: point it at a closed loopback port, never outside.
echo '{"deployment": {"platformHost": "https://127.0.0.1:9", "cdnServer": "https://127.0.0.1:9", "logHost": "https://127.0.0.1:9"}}' \
    > "$work/override.json"
player() {
    "$build/bin/launcher" --app "$build/app" --sandbox "$work/sandbox" --settings-override "$work/override.json" \
        --headless --frames 1 "$@"
}
baseline() { "$build/bin/startup_baseline" "$@"; }

# Microseconds of one run of the command.
elapsed() {
    start=$(date +%s%N)
    "$@" > /dev/null 2>&1 || true
    end=$(date +%s%N)
    echo $(( (end - start) / 1000 ))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

player > /dev/null 2>&1 || true
baseline > /dev/null 2>&1 || true
: > "$work/player.times"
: > "$work/baseline.times"
i=0
while [ "$i" -lt "$runs" ]; do
    elapsed player >> "$work/player.times"
    elapsed baseline >> "$work/baseline.times"
    i=$((i + 1))
done
ours=$(median < "$work/player.times")
base=$(median < "$work/baseline.times")

objects() { LD_TRACE_LOADED_OBJECTS=1 "$@" 2>/dev/null | grep -c '=>\|ld-linux'; }
bindings() {
    LD_DEBUG=statistics "$@" 2>&1 >/dev/null | awk '/final number of relocations:/ { n = $NF } END { print n + 0 }'
}

printf '%-44s %12s %12s %8s\n' figure ours baseline ratio
awk -v o="$ours" -v b="$base" 'BEGIN { printf "%-44s %9.1f ms %9.1f ms %7.2fx\n", "process start to first frame (median)", o / 1000, b / 1000, o / b }'
printf '%-44s %12s %12s\n' "shared objects loaded" "$(objects "$build/bin/launcher")" "$(objects "$build/bin/startup_baseline")"
printf '%-44s %12s %12s\n' "symbol bindings at start" "$(bindings player)" "$(bindings baseline)"
