#!/usr/bin/env python3
"""Times two commands in interleaved pairs (A, B, A, B ...) for tools/bench.sh, so that a change in
the machine's load meets both sides alike, and prints one line:

    A_MEDIAN A_P25 A_P75 B_MEDIAN B_P25 B_P75 RATIO RATIO_P25 RATIO_P75 A_PEAK_KIB B_PEAK_KIB

Times are seconds of wall time; the ratio is the median of the pairs' A/B quotients, its spread
their quartiles; peaks are the medians of each side's peak resident memory.

    pairs.py PAIRS [--prepare-a SHELL] [--prepare-b SHELL] [--order FILE] --a COMMAND --b COMMAND

COMMAND is split into words (shlex) and started without a shell, through peak_memory (PEAK_MEMORY,
beside this build's other programs), so that its peak is its own and not this interpreter's; the
same starter sits in front of both sides. --prepare-a and --prepare-b run through the shell,
untimed, before each sample of their side (for instance to empty a cache folder). Each side runs
once untimed before the pairs, so that neither pays for a first read of its files. --order appends
one line per timed sample ("a" or "b") to FILE, for the bench's own test. A sample whose command
fails ends the measurement with its status and what it printed, so a broken row never prints a
figure.
"""
import os
import shlex
import statistics
import subprocess
import sys
import time


def quartiles(values):
    if len(values) < 2:
        return values[0], values[0]
    low, _, high = statistics.quantiles(values, n=4, method="inclusive")
    return low, high


def parse(argv):
    options = {"pairs": int(argv[0]), "prepare-a": None, "prepare-b": None, "order": None, "a": None, "b": None}
    rest = argv[1:]
    while rest:
        name = rest[0].removeprefix("--")
        if name not in options or name == "pairs" or len(rest) < 2:
            sys.exit(f"pairs.py: unknown or incomplete option {rest[0]}")
        options[name] = rest[1]
        rest = rest[2:]
    if not options["a"] or not options["b"] or options["pairs"] < 1:
        sys.exit("pairs.py: usage: pairs.py PAIRS [--prepare-a SH] [--prepare-b SH] [--order FILE] --a CMD --b CMD")
    return options


class Side:
    def __init__(self, name, command, prepare, peak_file):
        self.name, self.command, self.prepare, self.peak_file = name, shlex.split(command), prepare, peak_file
        self.times, self.peaks = [], []

    def sample(self):
        if self.prepare:
            subprocess.run(self.prepare, shell=True, check=True)
        start = time.perf_counter()
        done = subprocess.run([os.environ["PEAK_MEMORY"], self.peak_file] + self.command, capture_output=True)
        elapsed = time.perf_counter() - start
        if done.returncode != 0:
            sys.stderr.write(done.stdout.decode(errors="replace")[-2000:] + done.stderr.decode(errors="replace")[-2000:])
            sys.exit(f"pairs.py: {' '.join(self.command)} failed with status {done.returncode}")
        with open(self.peak_file) as peak:
            return elapsed, int(peak.read())

    def timed(self, order):
        elapsed, peak = self.sample()
        self.times.append(elapsed)
        self.peaks.append(peak)
        if order:
            with open(order, "a") as log:
                log.write(self.name + "\n")


def main(argv):
    options = parse(argv)
    peak_file = f"/tmp/bench-peak-{os.getpid()}"
    a = Side("a", options["a"], options["prepare-a"], peak_file)
    b = Side("b", options["b"], options["prepare-b"], peak_file)
    try:
        a.sample()
        b.sample()
        for _ in range(options["pairs"]):
            a.timed(options["order"])
            b.timed(options["order"])
    finally:
        if os.path.exists(peak_file):
            os.remove(peak_file)
    ratios = [x / y for x, y in zip(a.times, b.times)]
    figures = []
    for values in (a.times, b.times, ratios):
        figures += [statistics.median(values), *quartiles(values)]
    print(" ".join(f"{v:.6f}" for v in figures), int(statistics.median(a.peaks)), int(statistics.median(b.peaks)))


if __name__ == "__main__":
    main(sys.argv[1:])
