#!/bin/sh
# The bench's shape, never its times: tools/bench.sh in its tiny mode runs to the end, prints
# every row with a figure, and times each figure in interleaved pairs (a, b, a, b), as many as
# it says. Usage: BenchShapeTest.sh SOURCE_DIR BUILD_DIR WORK_DIR
set -eu
source_dir="$1"
build_dir="$2"
work="$3"
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; cat "$work/out.txt" >&2; exit 1; }

BENCH_TINY=1 BENCH_BUILD="$build_dir" BENCH_OUT="$work/bench" BENCH_ORDER="$work/order" \
  "$source_dir/tools/bench.sh" > "$work/out.txt" 2> "$work/err.txt" || { cat "$work/err.txt" >&2; fail "bench.sh failed"; }

grep -q "^2 interleaved pairs per figure" "$work/out.txt" || fail "no pairs line"
grep -q "^TINY MODE" "$work/out.txt" || fail "the tiny mode does not say so"
for figure in \
  "warm launch vs the editor path, 1 MB" \
  "warm package steps vs the lean path, 1 MB" \
  "cold launch vs one connection + MD5 + decode, nginx, 0 MB" \
  "cold launch vs one connection + MD5 + decode, nginx, 1 MB" \
  "cold launch vs one connection + MD5 + decode, the dev server, 0 MB" \
  "cold launch vs one connection + MD5 + decode, the dev server, 1 MB" \
  "launcher-pack unpack vs lz4 -d, 1 MB" \
  "read + MD5 of a file vs openssl md5, 1 MB" \
  "process start to first frame vs a minimal program" \
  "TLS handshakes in a cold launch of the example" \
  "bytes on the wire, cold launch of the example"; do
  line=$(grep -F "| $figure" "$work/out.txt") || fail "no row \"$figure\""
  case "$line" in *"not measured"*) fail "row \"$figure\" was not measured" ;; esac
done
# A timed row shows the median with its quartiles on both sides and the pairs' ratio.
grep -F "| read + MD5 of a file vs openssl md5, 1 MB" "$work/out.txt" |
  grep -Eq '[0-9.]+ ms \([0-9.]+-[0-9.]+\) +\| [0-9.]+ ms \([0-9.]+-[0-9.]+\) +\| [0-9.]+ \([0-9.]+-[0-9.]+\)' ||
  fail "the MD5 row lacks medians, quartiles or the ratio"
# The wire row prints the count, never the goal in its place.
grep -F "| bytes on the wire" "$work/out.txt" | grep -Eq '\| [0-9]+ B ' || fail "the wire row prints no byte count"

orders=$(ls "$work"/order.* | wc -l)
[ "$orders" -ge 8 ] || fail "only $orders figures recorded their order"
for order in "$work"/order.*; do
  [ "$(tr -d '\n' < "$order")" = "abab" ] || fail "$(basename "$order") ran $(tr '\n' ' ' < "$order")instead of a b a b"
done
echo "bench shape: every row printed, $orders figures in interleaved pairs"
