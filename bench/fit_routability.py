#!/usr/bin/env python3
"""Fits generated designs on the large parts and prints, for each, whether it
routed, the placements made, the routing iterations of the last attempt, wall
and processor time and peak memory.

  bench/fit_routability.py [--parts KVS160,MDS200] [--atoms 10000,100000]
                           [--rents 0.5,0.75,0.9] [--shapes span,local]
                           [--kinds plain,blocks] [--seeds 1,2,3]
                           [--veltrim build/bin/veltrim] [--cores 2-9]
                           [--lock /tmp/veltrim_bigfit.lock] [--dry-run]

The sweep is every part, size, shape, Rent exponent (span designs only: the
local shape does not draw distances), kind and seed. Kind "plain" is the
generator's default design of logic cells and registers; "blocks" adds the
README's options (--clocks 2 --carry 0.1 --ram 1 --dsp 1 --inputs 8
--outputs 8). The seed is the generator's. Each design is written by
scripts/gen_design and fitted by `veltrim fit --progress` under
/usr/bin/time -v, pinned to --cores with taskset; a fit of 5 * 10^4 atoms or
more first takes --lock with flock, so that one such fit runs on the machine
at a time. "placements" counts the routing attempts (the first placement and
each made again after a routing failure). A row is printed as each fit ends,
so an interrupted sweep still leaves its table.
"""
import argparse
import os
import re
import shlex
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BLOCK_OPTIONS = ["--clocks", "2", "--carry", "0.1", "--ram", "1", "--dsp", "1", "--inputs", "8", "--outputs", "8"]
ITERATION = re.compile(r"route: iteration (\d+) done")
BIG_FIT_ATOMS = 50000


def time_field(stderr, key):
    for line in stderr.splitlines():
        line = line.strip()
        if line.startswith(key) and ": " in line:
            return line.rsplit(": ", 1)[1].strip()
    return None


def wall_seconds(text):
    if text is None:
        return None
    seconds = 0.0
    for part in text.split(":"):
        seconds = seconds * 60.0 + float(part)
    return seconds


def summarise(returncode, stdout, stderr):
    """What one fit's output says: routed, placements, iterations, times."""
    attempts, last = 0, 0
    for line in stderr.splitlines():
        m = ITERATION.search(line)
        if m:
            n = int(m.group(1))
            if n == 1:
                attempts += 1
            last = n
    user, system = time_field(stderr, "User time (seconds)"), time_field(stderr, "System time (seconds)")
    rss = time_field(stderr, "Maximum resident set size (kbytes)")
    return {
        "routed": returncode == 0 and "  route: ok" in stdout,
        "placements": attempts,
        "iterations": last,
        "wall": wall_seconds(time_field(stderr, "Elapsed (wall clock) time (h:mm:ss or m:ss)")),
        "cpu": float(user) + float(system) if user is not None and system is not None else None,
        "peak_mb": int(rss) / 1024.0 if rss is not None else None,
    }


def fit(args, part, atoms, shape, rent, kind, seed, folder):
    design = os.path.join(folder, "design.json")
    generate = [sys.executable, os.path.join(ROOT, "scripts", "gen_design"), "--part", part, "--atoms", str(atoms),
                "--shape", shape, "--seed", str(seed)]
    if shape == "span":
        generate += ["--rent", str(rent)]
    if kind == "blocks":
        generate += BLOCK_OPTIONS
    subprocess.run(generate + ["-o", design], check=True, stdout=subprocess.DEVNULL)
    command = ["/usr/bin/time", "-v", "taskset", "-c", args.cores, args.veltrim, "fit", design, "--part", part,
               "--progress"]
    if atoms >= BIG_FIT_ATOMS and args.lock:
        command = ["flock", args.lock] + command
    run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, cwd=folder)
    return summarise(run.returncode, run.stdout, run.stderr)


def number_list(text, kind, what):
    try:
        return [kind(v) for v in text.split(",") if v]
    except ValueError:
        raise SystemExit("%s takes values separated by commas" % what)


def cell(value, form):
    return form % value if value is not None else "-"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--parts", default="KVS160,MDS200")
    parser.add_argument("--atoms", default="10000,100000")
    parser.add_argument("--rents", default="0.5,0.75,0.9")
    parser.add_argument("--shapes", default="span,local")
    parser.add_argument("--kinds", default="plain,blocks")
    parser.add_argument("--seeds", default="1,2,3")
    parser.add_argument("--veltrim", default=os.path.join(ROOT, "build", "bin", "veltrim"))
    parser.add_argument("--cores", default="2-9", help="taskset's core list for each fit")
    parser.add_argument("--lock", default="/tmp/veltrim_bigfit.lock", help="flock file for large fits ('' for none)")
    parser.add_argument("--dry-run", action="store_true", help="list the fits without running them")
    args = parser.parse_args()
    parts = [p for p in args.parts.split(",") if p]
    sizes = number_list(args.atoms, int, "--atoms")
    rents = number_list(args.rents, float, "--rents")
    seeds = number_list(args.seeds, int, "--seeds")
    shapes = [s for s in args.shapes.split(",") if s]
    kinds = [k for k in args.kinds.split(",") if k]
    if any(s not in ("span", "local") for s in shapes):
        parser.error("--shapes takes span and local")
    if any(k not in ("plain", "blocks") for k in kinds):
        parser.error("--kinds takes plain and blocks")
    if any(n < 10 for n in sizes) or any(not 0.3 <= r <= 0.9 for r in rents):
        parser.error("--atoms takes counts of 10 or more, --rents exponents from 0.3 to 0.9")
    runs = [(part, n, shape, rent, kind, seed) for part in parts for n in sizes for shape in shapes
            for rent in (rents if shape == "span" else [None]) for kind in kinds for seed in seeds]
    print("load:", subprocess.run(["uptime"], stdout=subprocess.PIPE, text=True).stdout.strip())
    print("%-7s %7s %-5s %4s %-6s %4s  %-6s %10s %10s %8s %8s %8s" % (
        "part", "atoms", "shape", "rent", "kind", "seed", "routed", "placements", "iterations", "wall s", "cpu s",
        "peak MB"), flush=True)
    if args.dry_run:
        for run in runs:
            print(" ".join(shlex.quote(str(v)) for v in run))
        return
    for part, n, shape, rent, kind, seed in runs:
        with tempfile.TemporaryDirectory() as folder:
            r = fit(args, part, n, shape, rent, kind, seed, folder)
        print("%-7s %7d %-5s %4s %-6s %4d  %-6s %10d %10d %8s %8s %8s" % (
            part, n, shape, "-" if rent is None else "%.2f" % rent, kind, seed, "yes" if r["routed"] else "NO",
            r["placements"], r["iterations"], cell(r["wall"], "%.0f"), cell(r["cpu"], "%.0f"),
            cell(r["peak_mb"], "%.0f")), flush=True)


if __name__ == "__main__":
    main()
