#!/usr/bin/env bash
# The reliability suites' full sweeps: every test labelled "reliability", with
# LAUNCHER_RELIABILITY=full, then the table of the figures they reported
# (build/default/reliability.md), printed as well.
set -uo pipefail
cd "$(dirname "$0")/.."

log=build/default/reliability.log
table=build/default/reliability.md
LAUNCHER_RELIABILITY=full ctest --preset default -L reliability --parallel "$(nproc)" -V >"$log" 2>&1
status=$?

{
  echo "Measured $(date -u +%Y-%m-%d) by \`./run reliability\` ($(nproc) cores)."
  echo
  echo "| suite | trials | failures | what holds |"
  echo "|---|---|---|---|"
  sed -n 's/^[0-9]*: reliability | \(.*\) | \(.*\) trials | \(.*\) failures | \(.*\)$/| \1 | \2 | \3 | \4 |/p' "$log" | sort
} >"$table"
cat "$table"
grep -E "tests passed|tests failed" "$log" | tail -1
[ "$status" -eq 0 ] || echo "some reliability tests failed: see $log" >&2
exit "$status"
