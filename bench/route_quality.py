#!/usr/bin/env python3
"""Route quality: the fastest route a part offers at a distance.

  bench/route_quality.py [--parts KVS10,MDS20,KVS160,MDS200] [--jobs 4] [--bin build/bin] [--save FILE]

For each part, one fit per distance (1, 10, 50, 100 tiles and across the
die) and direction (east, west, north, south) of a design of two registers,
each behind a logic cell, in two logic blocks placed by location
assignments that far apart: the routed delay of the one connection between
the blocks (slow corner), the routing of the critical path in the slow and
the fast corner (that connection and the hop inside the target block), and
the slow delay per tile. A distance the die has no room for is left out;
near distances take the next logic column, so the tiles column says how far
the blocks are. With nothing else on the device the router takes the
fastest way it knows. --save writes the tables, --table reads them back
instead of measuring. --estimate DESIGN fits DESIGN on the one part named
and prints the placer's delay estimate (the line its timing-driven
placement fits to the delay estimation model) against the table, and
against the delays the routing of that fit gave its connections, by tile
distance and by the fan-out of the connection's net.

Every fit runs in a folder of its own under a temporary folder; --jobs fits
at a time.
"""
import argparse
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEVICES = os.path.join(ROOT, "platform", "data", "devices")
LAB = 226
FAMILY_PREFIX = {"KVS": "KORVEL", "MDS": "MIRADONTE"}
CONFIG_SCHEME = {"KORVEL": 8, "MIRADONTE": 6}
DISTANCES = [1, 10, 50, 100]


def family_of(part):
    for prefix, family in FAMILY_PREFIX.items():
        if part.startswith(prefix):
            return family
    sys.exit("route_quality.py: no family known for part %s" % part)


def column_block(columns, nx, x):
    """The block and implementation of column x (the place grid's rule)."""
    for col in columns:
        for at in col.get("at", []):
            if (at if at >= 0 else nx + at) == x:
                return col["block"], col.get("implementation", 0)
    for col in columns:
        every = col.get("every", 0)
        if every > 0 and x >= col.get("first", 0) and (x - col.get("first", 0)) % every == 0:
            return col["block"], col.get("implementation", 0)
    for col in columns:
        if col.get("rest"):
            return col["block"], col.get("implementation", 0)
    return None


def grid_of(part):
    with open(os.path.join(DEVICES, part + ".molp.json")) as f:
        molp = json.load(f)
    nx, ny = molp["grid"]["nx"], molp["grid"]["ny"]
    labs = [x for x in range(nx) if (column_block(molp["columns"], nx, x) or (0, 0))[0] == LAB]
    return nx, ny, labs


def pairs(part, distances):
    """(direction, distance, tiles, source tile, target tile) of every measured connection.

    The two ways along an axis join the same two blocks, one from each end,
    so that they differ only in the way the route runs."""
    nx, ny, labs = grid_of(part)
    cx = min(labs, key=lambda x: abs(x - nx // 2))
    cy = ny // 2
    out = []
    for d in distances:
        # Horizontal: two logic columns about d apart around the middle.
        if d == "die":
            a, b = labs[0], labs[-1]
        else:
            starts = [x for x in labs if x + d <= labs[-1]]
            a = min(starts, key=lambda x: abs(x + d / 2 - nx / 2), default=None)
            b = None if a is None else min((x for x in labs if x >= a + d), key=lambda x: x - a)
        if a is not None:
            out.append(("east", d, b - a, (a, cy), (b, cy)))
            out.append(("west", d, b - a, (b, cy), (a, cy)))
        # Vertical: rows d apart around the middle of a logic column.
        if d == "die":
            a, b = 1, ny - 2
        elif d <= ny - 3:
            a = (ny - d) // 2
            b = a + d
        else:
            continue
        out.append(("north", d, b - a, (cx, a), (cx, b)))
        out.append(("south", d, b - a, (cx, b), (cx, a)))
    return out


def atom(name, kind, inputs=(), **extra):
    a = {"name": name, "type": kind}
    if inputs:
        a["inputs"] = list(inputs)
    a.update(extra)
    return a


def pair_design(part, src, dst):
    """Two registers, each fed by a logic cell of its own block: src toggles,
    dst takes src through its cell, so the one routed connection between
    the blocks is src -> dst~comb."""
    fam = family_of(part)
    clock = {"port": "DB_CLK", "from": "clk~ibuf", "global": "GCLK"}
    atoms = [
        atom("clk", fam + "_IO_PAD", direction="input", reserved="NOT_RESERVED"),
        atom("clk~ibuf", fam + "_IO_IBUF", [{"port": "DB_DATA", "from": "clk"}]),
        atom("src~comb", fam + "_LCELL_COMB", [{"port": "DB_DATA_A", "from": "src"}], lutmask="1'h1"),
        atom("src", fam + "_FF", [{"port": "DB_DATA_IN", "from": "src~comb"}, clock], mode=392,
             parameters={"power_up": "low"}),
        atom("dst~comb", fam + "_LCELL_COMB", [{"port": "DB_DATA_A", "from": "src"}], lutmask="1'h2"),
        atom("dst", fam + "_FF", [{"port": "DB_DATA_IN", "from": "dst~comb"}, clock], mode=392,
             parameters={"power_up": "low"}),
    ]
    loc = lambda target, value: {"target": target, "variable": "LOCATION", "value": value}
    assignments = [
        {"variable": "FAMILY", "value": fam, "section": "global"},
        {"variable": "DEVICE", "value": part, "section": "global"},
        loc("clk", "PIN_A1"),
        loc("src", "FF_X%d_Y%d_N12" % src), loc("src~comb", "LCCOMB_X%d_Y%d_N1" % src),
        loc("dst", "FF_X%d_Y%d_N12" % dst), loc("dst~comb", "LCCOMB_X%d_Y%d_N1" % dst),
    ]
    return {"design": "route_pair", "part": part, "top": "pair",
            "netlists": [{"name": "pair", "atoms": atoms}],
            "partitions": [{"name": "Top", "netlist": "pair", "type": "STANDARD"}],
            "assignments": assignments,
            "chip": {"programming_mode": CONFIG_SCHEME[fam], "default_io_standard": 12}}


SUMMARY_ROW = re.compile(r"^\|\s*(Slow|Fast)\s*\|\s*clk\s*\|.*$")
PATH_ROW = re.compile(r"^\|\s*(\d*)\s*\|\s*(-?[\d.]*)\s*\|\s*(\S*)\s*\|\s*(\S+)\s*\|\s*(\w+)\s*\|\s*([\d.]*)\s*\|\s*([\d.]+)\s*\|$")


def summary(text):
    """{corner: routing ns} of the clock's critical path in the timing summary."""
    out = {}
    for line in text.splitlines():
        m = SUMMARY_ROW.match(line)
        if m:
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            out[m.group(1)] = float(cells[10])
    return out


def into_dst(text):
    """The slow corner's delay of the route into dst~comb (ns), from the worst paths."""
    for line in text.splitlines():
        m = PATH_ROW.match(line)
        if m and m.group(5) == "route" and m.group(4).startswith("dst~comb|"):
            return float(m.group(6))
    return None


def fit(veltrim, folder, design):
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "design.json")
    with open(path, "w") as f:
        json.dump(design, f)
    done = subprocess.run([veltrim, "fit", path, "--no-progress"], cwd=folder, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)
    return done.returncode, done.stdout


def measure(part, veltrim, jobs, work, distances):
    rows = []
    todo = pairs(part, distances)
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        futures = {}
        for i, (name, d, tiles, src, dst) in enumerate(todo):
            folder = os.path.join(work, "%s_%d" % (part, i))
            futures[pool.submit(fit, veltrim, folder, pair_design(part, src, dst))] = (name, d, tiles, src, dst)
        for future, (name, d, tiles, src, dst) in futures.items():
            status, text = future.result()
            corners = summary(text)
            slow = into_dst(text)
            if status != 0 or slow is None or "Fast" not in corners or "Slow" not in corners:
                tail = "\n".join(text.splitlines()[-5:])
                rows.append({"direction": name, "distance": d, "tiles": tiles, "error": tail})
                continue
            rows.append({"direction": name, "distance": d, "tiles": tiles, "src": src, "dst": dst,
                         "slow_ns": slow, "slow_path_ns": corners["Slow"], "fast_path_ns": corners["Fast"]})
    return rows


def print_table(part, rows):
    print("fastest routes on %s (ns; ps a tile in the slow corner)" % part)
    print("  (slow: the route between the blocks; slow path, fast path: the critical path's routing in each")
    print("  corner, the route between the blocks and the hop inside the target block)")
    print("  %-6s %-5s %-6s %9s %9s %9s %9s" % ("way", "dist", "tiles", "slow", "slow path", "fast path",
                                               "ps/tile"))
    for r in rows:
        if "error" in r:
            print("  %-6s %-5s %-6d  fit failed: %s" % (r["direction"], r["distance"], r["tiles"],
                                                      r["error"].replace("\n", " | ")))
            continue
        print("  %-6s %-5s %-6d %9.3f %9.3f %9.3f %9.1f" % (r["direction"], r["distance"], r["tiles"], r["slow_ns"],
                                                             r["slow_path_ns"], r["fast_path_ns"],
                                                             1000.0 * r["slow_ns"] / max(1, r["tiles"])))
    # West against east, south against north, at each distance of 10
    # tiles or more.
    by = {(r["direction"], r["distance"]): r for r in rows if "error" not in r}
    worst = 0.0
    for d in DISTANCES + ["die"]:
        for a, b in (("west", "east"), ("south", "north"), ("east", "west"), ("north", "south")):
            if (a, d) in by and (b, d) in by and by[(b, d)]["slow_ns"] > 0 and by[(a, d)]["tiles"] >= 10:
                ra, rb = by[(a, d)], by[(b, d)]
                worst = max(worst, (ra["slow_ns"] / ra["tiles"]) / (rb["slow_ns"] / rb["tiles"]) - 1.0)
    print("  most a way is slower per tile than the opposite way: %.1f %%" % (100.0 * worst))
    longest = [1000.0 * r["slow_ns"] / r["tiles"] for r in rows if "error" not in r and r["tiles"] >= 50]
    if longest:
        print("  over 50 tiles or more: %.1f to %.1f ps a tile" % (min(longest), max(longest)))


ESTIMATE_LINE = re.compile(r"Timing-driven estimate: ([\d.]+) ps \+ ([\d.]+) ps a tile")
AGAINST_ROUTING = re.compile(r"Estimate against routing by (tiles|fan-out) (\S+): (\d+) connections, estimate ([\d.]+) "
                             r"ns, routed ([\d.]+) ns, ratio ([\d.]+) \(connections: median ([\d.]+), 10% ([\d.]+), "
                             r"90% ([\d.]+)\)")


def placer_estimate(veltrim, work, design):
    """The placer's last delay estimate (ps at zero tiles, ps a tile) in a
    fit of DESIGN (a design file), from the fitter's debug output."""
    folder = os.path.join(work, "estimate")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "veltrim.ini"), "w") as f:
        f.write("msg_debug_HOLMA = on\n")
    done = subprocess.run([veltrim, "fit", os.path.abspath(design), "--no-progress"], cwd=folder,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    found = ESTIMATE_LINE.findall(done.stdout)
    if not found:
        return None
    buckets = [m.groups() for m in AGAINST_ROUTING.finditer(done.stdout)]
    return (float(found[-1][0]), float(found[-1][1])), buckets, summary_rows(done.stdout)


def summary_rows(text):
    """The slow corner's rows of the timing summary, as printed."""
    return [line.strip() for line in text.splitlines() if re.match(r"^\|\s*Slow\s*\|", line)]


def print_against_routing(buckets):
    """The estimate against the routed delays of the same fit."""
    if not buckets:
        print("  (the fit printed no comparison with its routing)")
        return
    print("placer's estimate against the routed delay of the same fit (slow corner; ratio = estimate / routed)")
    print("  %-8s %-8s %8s %12s %10s %7s %7s %7s %7s" % ("by", "bucket", "conns", "estimate ns", "routed ns",
                                                         "ratio", "median", "10 %", "90 %"))
    for by, bucket, n, est, routed, ratio, median, p10, p90 in buckets:
        print("  %-8s %-8s %8s %12s %10s %7s %7s %7s %7s" % (by, bucket, n, est, routed, ratio, median, p10, p90))


def print_estimate(part, design, line, rows):
    """The estimate against the fastest routes, by distance."""
    base, per_tile = line
    print("placer's estimate in the fit of %s: %.1f ps + %.1f ps a tile" % (design, base, per_tile))
    print("  %-6s %12s %14s %7s" % ("tiles", "estimate ns", "fastest ns", "ratio"))
    by_tiles = {}
    for r in rows:
        if "error" not in r:
            by_tiles.setdefault(r["tiles"], []).append(r["slow_ns"])
    for tiles in sorted(by_tiles):
        estimate = (base + per_tile * tiles) / 1000.0
        fastest = min(by_tiles[tiles])
        print("  %-6d %12.3f %14.3f %7.2f" % (tiles, estimate, fastest, estimate / fastest if fastest > 0 else 0.0))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--parts", default="KVS10,MDS20,KVS160,MDS200", help="the parts of the table")
    parser.add_argument("--jobs", type=int, default=4, help="fits at a time")
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "bin"), help="the folder of veltrim")
    parser.add_argument("--distances", default="1,10,50,100,die", help="the distances in tiles (die: across it)")
    parser.add_argument("--save", help="write the measured tables to this JSON file")
    parser.add_argument("--table", help="read the tables from this JSON file instead of measuring")
    parser.add_argument("--estimate", help="a design of the one part of --parts: its fit's placer estimate "
                                           "against the table")
    args = parser.parse_args()
    if not 1 <= args.jobs <= 16:
        parser.error("--jobs is 1 .. 16")
    try:
        distances = [d if d == "die" else int(d) for d in args.distances.split(",") if d]
    except ValueError:
        parser.error("--distances takes tile counts and die, separated by commas")
    if any(d != "die" and not 1 <= d <= 1000 for d in distances):
        parser.error("--distances are 1 .. 1000 tiles")
    veltrim = os.path.join(args.bin, "veltrim")
    parts = [p for p in args.parts.split(",") if p]
    if args.estimate and len(parts) != 1:
        parser.error("--estimate takes one part in --parts")
    tables = {}
    if args.table:
        with open(args.table) as f:
            tables = json.load(f)
    with tempfile.TemporaryDirectory(prefix="route_quality_") as work:
        for part in parts:
            if part not in tables:
                tables[part] = measure(part, veltrim, args.jobs, work, distances)
            print_table(part, tables[part])
        if args.estimate:
            found = placer_estimate(veltrim, work, args.estimate)
            if found is None:
                print("the fit of %s printed no placer estimate" % args.estimate)
                return 1
            line, buckets, rows = found
            print_estimate(parts[0], args.estimate, line, tables[parts[0]])
            print_against_routing(buckets)
            for row in rows:
                print("  " + row)
    if args.save:
        with open(args.save, "w") as f:
            json.dump(tables, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
