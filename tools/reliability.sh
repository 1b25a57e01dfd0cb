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

rows=$(sed -n 's/^[0-9]*: reliability | \(.*\) | \(.*\) trials | \(.*\) failures | \(.*\)$/\1\t\2\t\3\t\4/p' "$log" | sort)
{
  echo "Measured $(date -u +%Y-%m-%d) by \`./run reliability\` ($(nproc) cores)."
  echo
  echo "| suite | trials | failures | what holds |"
  echo "|---|---|---|---|"
  # One line a suite: a suite's cases ("<suite>: <case>") add up; where their findings differ in
  # detail, the cases follow in a second table.
  printf '%s\n' "$rows" | awk -F'\t' '
    { suite = $1; sub(/: .*/, "", suite); row[NR] = $0; of[NR] = suite
      if (!(suite in trials)) order[++n] = suite
      trials[suite] += $2; failures[suite] += $3
      if (!(suite in holds)) holds[suite] = $4; else if (holds[suite] != $4) mixed[suite] = 1 }
    END {
      for (i = 1; i <= n; i++) { s = order[i]
        printf "| %s | %d | %d | %s |\n", s, trials[s], failures[s], (s in mixed) ? "each case below" : holds[s] }
      if (length(mixed) == 0) exit
      printf "\n| case | trials | failures | what holds |\n|---|---|---|---|\n"
      for (r = 1; r <= NR; r++) if (of[r] in mixed) { split(row[r], f, "\t")
        printf "| %s | %s | %s | %s |\n", f[1], f[2], f[3], f[4] } }'
} >"$table"
cat "$table"
grep -E "tests passed|tests failed" "$log" | tail -1
[ "$status" -eq 0 ] || echo "some reliability tests failed: see $log" >&2
exit "$status"
