#!/usr/bin/env python3
"""Runs a command several times and prints the median wall time in seconds and the median peak
resident memory in KiB of the command's process, for tools/bench.sh.

    measure.py RUNS [--prepare SHELL] [--quiet] -- COMMAND...

The command is started through peak_memory (beside this build's other programs, PEAK_MEMORY), so
that its peak is its own and not this interpreter's.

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
    peak_memory = os.environ["PEAK_MEMORY"]
    peak_file = f"/tmp/bench-peak-{os.getpid()}"
    times, peaks = [], []
    for _ in range(runs):
        if prepare:
            subprocess.run(prepare, shell=True, check=True)
        out = subprocess.DEVNULL if quiet else sys.stderr
        start = time.perf_counter()
        status = subprocess.run([peak_memory, peak_file] + command, stdout=out, stderr=out).returncode
        elapsed = time.perf_counter() - start
        if status != 0:
            sys.exit(f"measure.py: {' '.join(command)} failed with status {status}")
        times.append(elapsed)
        with open(peak_file) as peak:
            peaks.append(int(peak.read()))
    os.remove(peak_file)
    print(f"{statistics.median(times):.6f} {int(statistics.median(peaks))}")


if __name__ == "__main__":
    main(sys.argv[1:])
