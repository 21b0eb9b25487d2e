#!/usr/bin/env python3
"""Timing end to end: timing-driven placement and routing against
wirelength alone, and delay annotation on one core against all cores.

  bench/timing_bench.py [--atoms 10000] [--annotate 10000,100000] [--core 0] [--bin build/bin]

1. build/bin/boxal_timing_bench ATOMS, pinned to one core: a generated
   design of ATOMS atoms whose connections span it (long and short ones)
   placed and routed wirelength-only and timing-driven; it prints both
   critical paths, both wirelengths, the time each took and the ratios
   (aims: critical path at most 0.85 of the wirelength-only one,
   wirelength at most 1.10 times).
2. build/bin/block_work_bench N N/10 for each N of --annotate: the cell
   pass of delay annotation over N logic cells in N/10 logic blocks in
   both corners of the part (slow and fast), on one thread and on all
   cores, with the speed-up (the median of its rounds).
The machine's load (uptime) is printed before and after each run: on a
shared machine the times and the speed-up say as much about the load as
about the code.
"""
import argparse
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def uptime():
    return subprocess.run(["uptime"], stdout=subprocess.PIPE, text=True).stdout.strip()


def run(command):
    print("$ " + " ".join(command), flush=True)
    print("  load before: " + uptime(), flush=True)
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    sys.stdout.write(done.stdout)
    print("  load after:  " + uptime(), flush=True)
    return done.returncode


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--atoms", type=int, default=10000, help="atoms of the placement and routing comparison")
    parser.add_argument("--annotate", default="10000,100000", help="atom counts of the annotation runs")
    parser.add_argument("--core", type=int, default=0, help="the core the one-core comparison runs on")
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "bin"), help="the folder of the benchmarks")
    args = parser.parse_args()
    try:
        sizes = [int(text) for text in args.annotate.split(",") if text]
    except ValueError:
        parser.error("--annotate takes atom counts separated by commas")
    if args.atoms < 100 or any(n < 10 for n in sizes):
        parser.error("--atoms takes 100 or more, --annotate counts of 10 or more")
    status = run(["taskset", "-c", str(args.core), os.path.join(args.bin, "boxal_timing_bench"), str(args.atoms)])
    for n in sizes:
        status = run([os.path.join(args.bin, "block_work_bench"), str(n), str(max(1, n // 10))]) or status
    return status


if __name__ == "__main__":
    sys.exit(main())
