#!/bin/sh
# Prints a memory cgroup folder (version 1, else version 2) that this process may make folders
# in, or nothing. The bench's peak memory row runs each launch in a cgroup made there: a warm
# launch's memory file keeps its decoded pages after they leave the write mapping, which the
# resident set no longer counts and the cgroup is charged for.
relative=$(sed -n 's/^[0-9]*:memory:\(.*\)$/\1/p' /proc/self/cgroup)
if [ -n "$relative" ]; then
  candidate=/sys/fs/cgroup/memory${relative%/}
else
  relative=$(sed -n 's/^0::\(.*\)$/\1/p' /proc/self/cgroup)
  [ -n "$relative" ] || exit 0
  candidate=/sys/fs/cgroup${relative%/}
fi
[ -d "$candidate" ] || exit 0
probe=$candidate/bench-probe-$$
mkdir "$probe" 2> /dev/null || exit 0
if [ -e "$probe/memory.max_usage_in_bytes" ] || [ -e "$probe/memory.peak" ]; then echo "$candidate"; fi
rmdir "$probe"
