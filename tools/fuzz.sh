#!/usr/bin/env bash
# Runs every libFuzzer binary of the fuzz build for SECONDS (default 60) on its committed corpus,
# fuzz/corpus/<target>. New corpus entries go to build/fuzz/corpus/<target>, never into the
# repository; every crashing input is copied to fuzz/crashes/<target>/ for the replay test to keep.
# Prints one line per target and exits non-zero when any target found something.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
bin=build/fuzz/bin
found=0
for corpus in fuzz/corpus/*/; do
  target="$(basename "$corpus")"
  scratch="build/fuzz/corpus/$target"
  artifacts="build/fuzz/artifacts/$target"
  log="build/fuzz/$target.log"
  mkdir -p "$scratch" "$artifacts"
  rm -f "$artifacts"/*
  # The first folder receives the new entries. Inputs above 16 KiB only slow the search down, and
  # no input of that size may make a decoder claim more than a few MiB.
  "$bin/${target}_fuzz" "$scratch" "$corpus" -max_total_time="$seconds" -max_len=16384 \
    -malloc_limit_mb=256 -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" >"$log" 2>&1
  status=$?
  findings=$(find "$artifacts" -type f | wc -l)
  if [ "$findings" -gt 0 ]; then
    mkdir -p "fuzz/crashes/$target"
    cp "$artifacts"/* "fuzz/crashes/$target/"
  elif [ "$status" -ne 0 ]; then
    findings=1  # the binary failed without leaving an input behind
  fi
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  added=$(sed -n 's/^stat::new_units_added: *//p' "$log")
  printf '%-16s %10s executions %6s new units %5s corpus entries %3s findings\n' "$target" \
    "${executions:-?}" "${added:-?}" "$(find "$scratch" -type f | wc -l)" "$findings"
  if [ "$findings" -gt 0 ]; then
    echo "  see $log; the inputs are in fuzz/crashes/$target/" >&2
    found=1
  fi
done
exit "$found"
