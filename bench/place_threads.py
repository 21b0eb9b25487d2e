#!/usr/bin/env python3
"""Fits generated designs with the anneal in regions on 1, 2, 4 and 8 cores
and with the one-thread anneal, and prints the place stage's times, whether
the placements are the same, and each wirelength against the one-thread
anneal's.

  bench/place_threads.py [--part KVS160] [--atoms 10000,30000] [--cores 2-9]
                         [--threads 1,2,4,8] [--veltrim build/bin/veltrim]

Each design is written by scripts/gen_design (default options) and fitted by
`veltrim fit --progress` under taskset on the first T cores of --cores, with
`gande_dump_final_placement=on`; the placements are compared by the SHA-256
of that dump. The one-thread anneal is the same fit with
`boxal_place_region_units=0` on the first core. Printed per design: the
place stage's wall and processor time at each thread count, the
half-perimeter wirelength the main anneal ends with and the fit's final one
(after the late placement), the routed wirelength and the slow corner's
critical path, ours (the regions) beside the one-thread anneal's and their
ratio. The machine's load (uptime) is printed first: on a busy machine the
times mean little, the wirelengths and the placements do not change.
"""
import argparse
import hashlib
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PLACE_DONE = re.compile(r"^\[\s*[\d.]+ s\] place: done in ([\d.]+) s \(processor ([\d.]+) s")
ANNEALED = re.compile(r"^\[\s*[\d.]+ s\] place: annealed: .* wirelength (\d+),")
FINAL_WIRE = re.compile(r"^  wirelength: (\d+) ")
ROUTED_WIRE = re.compile(r"^  routed wirelength: (\d+) ")
SLOW_PATH = re.compile(r"^\| Slow +\| clk0 +\| [\d.]+ +\| ([\d.]+) ")


def core_list(text):
    cores = []
    for part in text.split(","):
        lo, _, hi = part.partition("-")
        cores += list(range(int(lo), int(hi or lo) + 1))
    return cores


def fit(veltrim, part, design, cores, region_units, folder):
    os.makedirs(folder)
    with open(os.path.join(folder, "veltrim.ini"), "w") as ini:
        ini.write("gande_dump_final_placement=on\n")
        if region_units is not None:
            ini.write("boxal_place_region_units=%d\n" % region_units)
    run = subprocess.run(["taskset", "-c", ",".join(str(c) for c in cores), veltrim, "fit", design, "--part", part,
                          "--progress"], cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    result = {"ok": run.returncode == 0 and "  route: ok" in run.stdout}
    for line in run.stderr.splitlines():
        line = line.strip()
        if "place" not in result and (m := PLACE_DONE.match(line)):
            result["place"] = (float(m.group(1)), float(m.group(2)))
        if "annealed" not in result and (m := ANNEALED.match(line)):
            result["annealed"] = int(m.group(1))
    for line in run.stdout.splitlines():
        for key, pattern in (("final", FINAL_WIRE), ("routed", ROUTED_WIRE), ("slow", SLOW_PATH)):
            if key not in result and (m := pattern.match(line)):
                result[key] = float(m.group(1))
    dump = os.path.join(folder, "gande_final_placement.echo")
    if os.path.exists(dump):
        with open(dump, "rb") as f:
            result["hash"] = hashlib.sha256(f.read()).hexdigest()[:16]
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--part", default="KVS160")
    parser.add_argument("--atoms", default="10000,30000")
    parser.add_argument("--cores", default="2-9", help="the cores to run on, as taskset takes them")
    parser.add_argument("--threads", default="1,2,4,8")
    parser.add_argument("--veltrim", default=os.path.join(ROOT, "build", "bin", "veltrim"))
    args = parser.parse_args()
    try:
        sizes = [int(a) for a in args.atoms.split(",") if a]
        threads = [int(t) for t in args.threads.split(",") if t]
        cores = core_list(args.cores)
    except ValueError:
        parser.error("--atoms, --threads and --cores take whole numbers")
    if not sizes or any(n < 10 for n in sizes):
        parser.error("--atoms takes counts of 10 or more")
    if not threads or any(t < 1 or t > len(cores) for t in threads):
        parser.error("--threads takes counts from 1 to the number of cores in --cores")
    print("load:", subprocess.run(["uptime"], stdout=subprocess.PIPE, text=True).stdout.strip())
    with tempfile.TemporaryDirectory() as folder:
        for n in sizes:
            design = os.path.join(folder, "g%d.json" % n)
            subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "gen_design"), "--part", args.part,
                            "--atoms", str(n), "-o", design], check=True)
            ours = {t: fit(args.veltrim, args.part, design, cores[:t], None, os.path.join(folder, "%d_%d" % (n, t)))
                    for t in threads}
            serial = fit(args.veltrim, args.part, design, cores[:1], 0, os.path.join(folder, "%d_serial" % n))
            print("\n%s, %d atoms" % (args.part, n))
            for t, r in ours.items():
                wall, cpu = r.get("place", (0.0, 0.0))
                print("  regions, %d core%s: place %.1f s (processor %.1f s), placement %s%s" % (
                    t, "" if t == 1 else "s", wall, cpu, r.get("hash", "-"), "" if r["ok"] else ", FAILED"))
            wall, cpu = serial.get("place", (0.0, 0.0))
            print("  one-thread anneal, 1 core: place %.1f s (processor %.1f s), placement %s%s" % (
                wall, cpu, serial.get("hash", "-"), "" if serial["ok"] else ", FAILED"))
            hashes = {r.get("hash") for r in ours.values()}
            print("  same placement on %s threads: %s" % (args.threads, "yes" if len(hashes) == 1 else "NO"))
            first = ours[threads[0]]
            if ours[threads[-1]].get("place") and first.get("place"):
                print("  place stage, %d cores against 1: %.2fx faster" % (
                    threads[-1], first["place"][0] / max(ours[threads[-1]]["place"][0], 1e-9)))
            if serial.get("place") and ours[threads[-1]].get("place"):
                print("  place stage, regions on %d cores against the one-thread anneal: %.2fx faster" % (
                    threads[-1], serial["place"][0] / max(ours[threads[-1]]["place"][0], 1e-9)))
            for key, what in (("annealed", "wirelength after the anneal"), ("final", "wirelength of the fit"),
                              ("routed", "routed wirelength"), ("slow", "slow-corner critical path (ns)")):
                if key in first and key in serial:
                    print("  %-32s ours %10g  one-thread %10g  ratio %.4f" % (
                        what, first[key], serial[key], first[key] / serial[key]))


if __name__ == "__main__":
    main()
