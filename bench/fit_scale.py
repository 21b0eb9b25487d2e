#!/usr/bin/env python3
"""Fits generated designs of growing size and prints each stage's wall time,
its growth exponent between sizes and the run's processor time and peak
memory.

  bench/fit_scale.py [--part MDS200] [--atoms 1000,10000,100000] [--design-options "..."]
                     [--veltrim build/bin/veltrim]

Each design is written by scripts/gen_design with its default connection law
(one clock, logic cells and registers, connections spanning the design) or
with the options given (e.g. "--clocks 2 --carry 0.1 --ram 1 --dsp 1
--inputs 8 --outputs 8"), the same at every size, and fitted by
`veltrim fit --progress` under
/usr/bin/time -v; stage times come from the progress lines. The growth
exponent of a stage between sizes N1 < N2 is log(t2 / t1) / log(N2 / N1);
the fit as a whole should grow no faster than N^1.3. The machine's load
(uptime) is printed beside the figures: they mean little on a busy machine.
"""
import argparse
import math
import os
import re
import shlex
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STAGE = re.compile(r"^\[\s*[\d.]+ s\] (.+): (?:done|failed) in ([\d.]+) s(?: \(.*\))?$")


def fit(veltrim, part, atoms, options, folder):
    design = os.path.join(folder, "g%d.json" % atoms)
    subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "gen_design"), "--part", part, "--atoms",
                    str(atoms)] + options + ["-o", design], check=True)
    run = subprocess.run(["/usr/bin/time", "-v", veltrim, "fit", design, "--part", part, "--progress"],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    stages, figures = {}, {}
    for line in run.stderr.splitlines():
        m = STAGE.match(line.strip())
        if m:
            stages[m.group(1)] = stages.get(m.group(1), 0.0) + float(m.group(2))
        for key, name in (("Elapsed (wall clock) time", "wall"), ("User time", "user"),
                          ("System time", "system"), ("Maximum resident set size", "rss_kb")):
            if line.strip().startswith(key):
                figures[name] = line.split(": ", 1)[1].strip() if ": " in line else line.split(")")[-1].strip()
    ok = run.returncode == 0 and "  route: ok" in run.stdout
    return ok, stages, figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--part", default="MDS200")
    parser.add_argument("--atoms", default="1000,10000,100000")
    parser.add_argument("--design-options", default="", help="options of scripts/gen_design besides the size")
    parser.add_argument("--veltrim", default=os.path.join(ROOT, "build", "bin", "veltrim"))
    args = parser.parse_args()
    try:
        sizes = [int(a) for a in args.atoms.split(",") if a]
    except ValueError:
        parser.error("--atoms takes atom counts separated by commas")
    if not sizes or any(n < 10 for n in sizes):
        parser.error("--atoms takes counts of 10 or more")
    options = shlex.split(args.design_options)
    if any(o in ("--part", "--atoms", "--fill", "--pairs", "-o", "--output") for o in options):
        parser.error("--design-options may not set the part, the size or the output")
    print("load:", subprocess.run(["uptime"], stdout=subprocess.PIPE, text=True).stdout.strip())
    results = []
    with tempfile.TemporaryDirectory() as folder:
        for n in sizes:
            ok, stages, figures = fit(args.veltrim, args.part, n, options, folder)
            results.append((n, stages))
            print("\n%s, %d atoms: %s; wall %s, user %s s, system %s s, peak %s kB" % (
                args.part, n, "routed" if ok else "FAILED", figures.get("wall"), figures.get("user"),
                figures.get("system"), figures.get("rss_kb")))
            for name, t in stages.items():
                print("  %-40s %9.1f s" % (name, t))
    print("\ngrowth exponents (log t2/t1 / log N2/N1):")
    names = [name for name in results[0][1]]
    header = "  %-40s" % "stage" + "".join("  %7s" % ("%d->%d" % (a[0] // 1000, b[0] // 1000) + "k")
                                            for a, b in zip(results, results[1:]))
    print(header)
    for name in names + ["whole fit"]:
        row = "  %-40s" % name
        for (n1, s1), (n2, s2) in zip(results, results[1:]):
            t1 = sum(s1.values()) if name == "whole fit" else s1.get(name, 0.0)
            t2 = sum(s2.values()) if name == "whole fit" else s2.get(name, 0.0)
            row += "  %7s" % ("%.2f" % (math.log(t2 / t1) / math.log(n2 / n1)) if t1 >= 0.05 and t2 > 0 else "-")
        print(row)


if __name__ == "__main__":
    main()
