#!/usr/bin/env python3
"""Runs a command several times and prints the median wall time in seconds and the median peak
resident memory in KiB of the command's process tree, for tools/bench.sh.

    measure.py RUNS [--prepare SHELL] [--quiet] -- COMMAND...

--prepare runs (untimed) before each sample, e.g. to empty a cache folder. A sample whose command
fails ends the measurement with its status, so a broken row never prints a figure.
"""
import os
import statistics
import subprocess
import sys
import time


def main(argv):
    runs = int(argv[0])
    prepare = None
    quiet = False
    rest = argv[1:]
    while rest and rest[0] != "--":
        if rest[0] == "--prepare":
            prepare = rest[1]
            rest = rest[2:]
        elif rest[0] == "--quiet":
            quiet = True
            rest = rest[1:]
        else:
            sys.exit(f"measure.py: unknown option {rest[0]}")
    command = rest[1:]
    times, peaks = [], []
    for _ in range(runs):
        if prepare:
            subprocess.run(prepare, shell=True, check=True)
        out = subprocess.DEVNULL if quiet else sys.stderr
        start = time.perf_counter()
        child = subprocess.Popen(command, stdout=out, stderr=out)
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - start
        if status != 0:
            sys.exit(f"measure.py: {' '.join(command)} failed with status {status}")
        times.append(elapsed)
        peaks.append(usage.ru_maxrss)
    print(f"{statistics.median(times):.6f} {int(statistics.median(peaks))}")


if __name__ == "__main__":
    main(sys.argv[1:])
