#!/bin/sh
# The bench's memory starter: a process holding 48 MiB in a memory file it never maps shows a
# small resident set, and its own memory cgroup is charged for all of it. Without a memory cgroup
# this run may make folders in, the second half cannot run: exit 77 (skipped) saying so.
# Usage: PeakMemoryTest.sh SOURCE_DIR BIN_DIR WORK_DIR
set -eu
source_dir="$1"
bin="$2"
work="$3"
rm -rf "$work"
mkdir -p "$work"
cat > "$work/memfd.py" <<'PY'
import os
fd = os.memfd_create("held")
block = b"x" * (1 << 20)
for _ in range(48):
    os.write(fd, block)
PY
held=$((48 * 1024))
"$bin/peak_memory" "$work/rss" python3 "$work/memfd.py"
[ "$(cat "$work/rss")" -lt "$held" ] || { echo "FAIL: the resident set counted the unmapped memory file"; exit 1; }

cgroup=$(sh "$source_dir/tools/bench/memory_cgroup.sh")
if [ -z "$cgroup" ]; then
  echo "[  SKIPPED ] no memory cgroup may be made here: the charged peak cannot be measured"
  exit 77
fi
PEAK_MEMORY_CGROUP="$cgroup" "$bin/peak_memory" "$work/charged" python3 "$work/memfd.py"
[ "$(cat "$work/charged")" -ge "$held" ] || { echo "FAIL: the cgroup's peak $(cat "$work/charged") KiB misses the memory file"; exit 1; }
# A cgroup that cannot be made is an error, never the resident set in its place.
if PEAK_MEMORY_CGROUP="$work/not-a-cgroup/x" "$bin/peak_memory" "$work/none" true 2> /dev/null; then
  echo "FAIL: a cgroup that cannot be made was passed over"
  exit 1
fi
echo "peak memory: resident $(cat "$work/rss") KiB, charged $(cat "$work/charged") KiB"
