#!/usr/bin/env python3
"""Writes the description files of a larger part made from a small one.

  platform/data/devices/make_part.py --from KVS10 --name KVS160 --tiles 17 --enum 4560 [--open-long-wires] [--dir DIR]

The small part's place grid is taken as tiled TILES x TILES times: the
column pattern of the small grid runs on across the wider one, the I/O
columns stay at the die's edges (and the small part's interior I/O columns
stay where they are), and every ordinary I/O bank of the left and right
edges (LVDS and 3 V bank blocks) is copied once per tile down the edges, with its pads, package pins,
power pins and bank voltages. The small part's special banks (configuration,
transceiver, HPS, AIB), its clock-control blocks and its late blocks stay
once, where they are; copied pads keep no configuration role. Clock sectors
sit at the corner of every clock region. The timing, crosstalk, switch,
parasitic and configuration-bit files are the small part's, renamed: the new
device takes the small one as its base device, so it shares the small die's
timing data. The high-speed/low-power versions are given to every LAB and
MLAB tile of the large grid, each taking those of a small tile of its kind.
With --open-long-wires the long wires run both ways and every way of a net
reaches them (see open_long_wires).

Files are written to DIR (default: the folder of this script) as
<NAME>.json, <NAME>.molp.json and <NAME>.<aspect>.json for every aspect file
the small part has. A file whose text is unchanged is only touched.
"""
import argparse
import copy
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ORDINARY_BANK_BLOCKS = {1393, 1394}  # LVDS and 3 V bank blocks: copied with each tile
LAB_ELEMENT = 226
# Booleans and strings that give a pad a configuration or test role; a copied
# pad is plain user I/O.
ROLE_BOOLS = re.compile(r"^(JTAG.*|SDM|DEDICATED_CONFIGURATION|DUAL_PURPOSE_.*|DCLK|SCE|DATA0|DATA7TO1|AS_.*|"
                        r"CRC_ERROR|DEV_CLRN|DEV_OE|INIT_DONE|CLKUSR|PR_.*|MSEL.*|AVST_.*|OSC_CLK_1)$")
ROLE_STRINGS = {"AUXILIARY_FUNCTION_NAME"}


def fail(text):
    sys.stderr.write("make_part.py: " + text + "\n")
    sys.exit(1)


def read(path):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError) as e:
        fail("cannot read %s: %s" % (path, e))


def write(path, doc):
    text = json.dumps(doc, separators=(",", ":")) + "\n"
    try:
        with open(path) as f:
            if f.read() == text:
                os.utime(path)  # up to date: the build sees it made
                return
    except OSError:
        pass
    temp = "%s.%d.tmp" % (path, os.getpid())  # builds in two folders may run it at once
    with open(temp, "w") as f:
        f.write(text)
    os.replace(temp, path)


def copy_name(name, c):
    return name if c == 0 else "%s_%d" % (name, c)


def column_of(columns, nx, x):
    """The column entry that decides column x (the place-grid builder's rule)."""
    for col in columns:
        for at in col.get("at", []):
            if (at if at >= 0 else nx + at) == x:
                return col
    for col in columns:
        every = col.get("every", 0)
        if every > 0 and x >= col.get("first", 0) and (x - col.get("first", 0)) % every == 0:
            return col
    for col in columns:
        if col.get("rest"):
            return col
    return None


def column_kind(columns, nx, x):
    col = column_of(columns, nx, x)
    return None if col is None else (col["block"], col.get("implementation", 0))


def scale_molp(small, name, k, copied_banks, open_long=False):
    """The large grid: columns run on, copied bank areas, sectors at region corners."""
    w, h = small["grid"]["nx"], small["grid"]["ny"]
    large = copy.deepcopy(small)
    large["part"] = name
    large["grid"] = {"nx": w * k, "ny": h * k}
    for col in large["columns"]:
        if "at" in col:
            col["at"] = [-1 if at == w - 1 else at for at in col["at"]]
    bank_entries = [e for e in small.get("io_banks", []) if "areas" in e]
    tile_entries = [e for e in small.get("io_banks", []) if "at" in e]
    banks = []
    for c in range(k):
        for b, entry in enumerate(bank_entries):
            if c > 0 and b not in copied_banks:
                continue
            e = copy.deepcopy(entry)
            for area in e["areas"]:
                if area["x"] == w - 1:
                    area["x"] = -1
                area["y"] = [area["y"][0] + c * h, area["y"][1] + c * h]
            banks.append(e)
    # Blocks at a tile of their own (clock sectors) sit at the corner of
    # every clock region of the large grid.
    regions = [r for r in small.get("clock_regions", []) if "width" in r]
    for entry in tile_entries:
        ax, ay = entry["at"]
        if regions and ax % regions[0]["width"] == 0 and ay % regions[0]["height"] == 0:
            rw, rh = regions[0]["width"], regions[0]["height"]
            if (ax, ay) != (0, 0):
                continue  # written once per region from the first corner entry
            for y in range(0, h * k, rh):
                for x in range(0, w * k, rw):
                    e = copy.deepcopy(entry)
                    e["at"] = [x, y]
                    banks.append(e)
        else:
            banks.append(copy.deepcopy(entry))
    large["io_banks"] = banks
    if open_long:
        open_long_wires(large)
    return large


# Long wires (LONG_WIRE tiles and more) and the sparse wires that lead to
# them (per tile and direction at most SPARSE_WIRES).
LONG_WIRE = 8
SPARSE_WIRES = 4


def tile_wires(molp):
    return {w["element"]: w for w in molp.get("routing", {}).get("wires", [])
            if w.get("span", "tiles") == "tiles" and not w.get("late")}


def wires_at_tile(wire):
    return wire.get("per_tile", 1) * len(wire["directions"])


def open_long_wires(molp):
    """Long wires that every way of a net can take.

    The small parts' long wires were made for a die a few of them wide: a
    long wire of no fixed direction runs only towards larger x (larger y),
    and a rule from short wires to a mix of kinds takes each candidate by
    the source's index, so that only short wires of some indexes (some
    directions) reach the few long or mux wires of a tile, and those lead
    on only some ways. On a large die that left the wires of one
    orientation unused and the other's overused. Here every long wire runs
    both ways along its orientation, a short wire that ends where sparse
    wires start enters one of each direction, and a sparse wire leads to
    the wires of every direction.
    """
    wires = tile_wires(molp)
    for wire in wires.values():
        if wire.get("length", 1) >= LONG_WIRE and wire["directions"] == [8]:
            wire["directions"] = [1, 2] if wire.get("orientation", "H") == "H" else [3, 4]
            wire.pop("orientation", None)
    sparse = {e for e, w in wires.items() if w.get("length", 1) >= LONG_WIRE or wires_at_tile(w) <= SPARSE_WIRES}
    rules = []
    for rule in molp["routing"].get("connections", []):
        split = [t for t in rule["to"] if t in sparse]
        if rule["from"] not in wires or rule.get("redundant") or "from_port" in rule or "to_port" in rule:
            rules.append(rule)
            continue
        if rule["from"] in sparse:
            # From a sparse wire: to every wire of the tile it leads to.
            rule = dict(rule)
            rule["fanout"] = max(rule.get("fanout", 1),
                                 min(64, sum(len(wires[t]["directions"]) if t in wires else 1 for t in rule["to"])))
            rules.append(rule)
            continue
        kept = [t for t in rule["to"] if t not in sparse]
        if split and kept:
            rules.append(dict(rule, to=kept))
        elif not split:
            rules.append(rule)
        for t in split:
            rules.append({"from": rule["from"], "to": [t], "at": rule.get("at", "end"),
                          "fanout": len(wires[t]["directions"])})
    # A long wire runs on into the long wires that start at the tile past
    # its end, of every direction, so that a route across the die stays on
    # long wires.
    long_wires = sorted(e for e, w in wires.items() if w.get("length", 1) >= LONG_WIRE)
    chained = {r["from"] for r in rules if r.get("at") == "next"}
    for e in long_wires:
        if e in chained:  # the small part's data chains them already
            continue
        rules.append({"from": e, "to": long_wires, "at": "next",
                      "fanout": sum(len(wires[t]["directions"]) for t in long_wires)})
    molp["routing"]["connections"] = rules


# Wire delays of a large die. The small parts' switch drivers (2.6 to 7.5
# kOhm) and wire resistance were set for a die a few long wires wide; on a
# die of 200 tiles that gave 60 to 160 ps a tile on the fastest routes, where
# parts of this class take tens of ps. Long wires (and their mid-length
# buffers) get strong drivers and wide metal, short wires and the
# multiplexer wires before the long ones somewhat stronger drivers, so that
# a short wire stays slower per tile than a long one. The factors scale
# drive resistance, intrinsic delay and wire resistance; the router's and
# placer's element delays (.gou.json) of both kinds take one factor: long
# wires made cheaper than short ones in proportion drew so many nets that a
# routing of 10^5 atoms on KVS160 stopped at its bound on search steps
# (bench/route_quality.py measures the routes).
LONG_DRIVE, LONG_INTRINSIC, LONG_R = 0.5, 0.7, 0.65
SHORT_DRIVE, SHORT_INTRINSIC = 0.6, 0.8
LONG_GOU, SHORT_GOU = 0.6, 0.6


def wire_kinds(molp):
    """(long wire kinds, other tile-wire kinds) of the routing."""
    wires = tile_wires(molp)
    long_kinds = {e for e, w in wires.items() if w.get("length", 1) >= LONG_WIRE}
    return long_kinds, set(wires) - long_kinds


def scale_four(values, factor):
    return [max(1, int(round(v * factor))) for v in values]


def calibrate_wires(molp, vune, dspf, gou):
    """Faster drivers and wires for a large die (see LONG_DRIVE)."""
    long_kinds, short_kinds = wire_kinds(molp)
    factors = {}  # switch model -> (drive, intrinsic)
    for wire in dspf.get("wires", []):
        kind = wire["element"]
        if kind not in long_kinds and kind not in short_kinds:
            continue
        drive, intrinsic = (LONG_DRIVE, LONG_INTRINSIC) if kind in long_kinds else (SHORT_DRIVE, SHORT_INTRINSIC)
        if kind in long_kinds:
            wire["r_per_tile"] = round(wire["r_per_tile"] * LONG_R, 3)
            if "buffer" in wire:
                factors[wire["buffer"]["model"]] = (drive, intrinsic)
        for rule in wire["drivers"]:
            # The strongest wins where one model drives kinds of both classes.
            was = factors.get(rule["model"], (1.0, 1.0))
            factors[rule["model"]] = (min(was[0], drive), min(was[1], intrinsic))
    models = vune.get("switch_models", [])
    for model in models:
        # Fan-out and power variants (NAME_2, NAME_lp, STEM_2_dspf) take
        # their base's factors; loads keep theirs.
        stem = lambda name: name[:-len("_dspf")] if name.endswith("_dspf") else name
        base = max((name for name in factors
                    if model["name"] == name or model["name"].startswith(stem(name) + "_")),
                   key=len, default=None)
        if base is None or "load" in model["name"]:
            continue
        drive, intrinsic = factors[base]
        model["drive"] = [round(v * drive, 2) for v in model["drive"]]
        model["intrinsic"] = [round(v * intrinsic, 3) for v in model["intrinsic"]]
    gou_factor = lambda kind: LONG_GOU if kind in long_kinds else SHORT_GOU if kind in short_kinds else None
    for entry in gou.get("elements", []) + gou.get("wire_classes", []):
        f = gou_factor(entry["element"])
        if f is not None:
            for key in ("delay", "base", "per_tile"):
                if key in entry:
                    entry[key] = scale_four(entry[key], f)
    for entry in gou.get("switches", []):
        targets = entry["to"] if isinstance(entry["to"], list) else [entry["to"]]
        fs = [gou_factor(t) for t in targets]
        if fs and all(f is not None for f in fs):
            entry["delay"] = scale_four(entry["delay"], max(fs))


def chain_long_wire_loads(molp, dspf):
    """A long wire that feeds a long wire loads it with that wire's own
    driver, which the fed wire's parasitic net then offers."""
    long_kinds, _ = wire_kinds(molp)
    nets = {w["element"]: w for w in dspf.get("wires", [])}
    driver_of = {}
    for kind in long_kinds:
        rules = nets.get(kind, {}).get("drivers", [])
        default = [r["model"] for r in rules if "from" not in r]
        if default:
            driver_of[kind] = default[0]
    for kind in long_kinds:
        if kind not in nets:
            continue
        loads = nets[kind]["loads"]
        ours = [{"to": [t], "model": driver_of[t]} for t in sorted(driver_of)]
        nets[kind]["loads"] = ours + [r for r in loads if not any(t in driver_of for t in r.get("to", []))]


def is_copied_bank(molp, b):
    """Ordinary banks on the die's left and right edges are copied with each tile."""
    entries = [e for e in molp.get("io_banks", []) if "areas" in e]
    if b >= len(entries) or entries[b]["block"] not in ORDINARY_BANK_BLOCKS or "implementation" in entries[b]:
        return False
    w = molp["grid"]["nx"]
    return all(a["x"] in (0, -1, w - 1) for a in entries[b]["areas"])


def strip_roles(record):
    for key in list(record.get("bool", {})):
        if ROLE_BOOLS.match(key):
            del record["bool"][key]
    for key in list(record.get("string", {})):
        if key in ROLE_STRINGS:
            del record["string"][key]


def map_bank_ids(record, bank_map):
    if "int" in record and "IO_BANK_ID" in record["int"]:
        record["int"]["IO_BANK_ID"] = bank_map[record["int"]["IO_BANK_ID"]]
    if "vec_int" in record and "IO_BANK_IDS" in record["vec_int"]:
        record["vec_int"]["IO_BANK_IDS"] = [bank_map[b] for b in record["vec_int"]["IO_BANK_IDS"]]


def scale_part(small, molp, name, enum, k):
    """The part description: ordinary banks copied per tile down the edges."""
    w, h = molp["grid"]["nx"], molp["grid"]["ny"]
    large = copy.deepcopy(small)
    large["part"]["name"] = name
    large["part"]["enum"] = enum
    large["device"] = {"name": name, "enum": 1000000 + enum,
                       "base_device": small["device"].get("base_device", small["device"]["enum"]),
                       "traits": small["device"].get("traits", [])}
    # The larger package is its own: it migrates to no other part.
    large["migration"] = {"parts": [name], "non_socket": False}
    small_banks = [b["name"] for b in small.get("banks", [])]
    copied = {b for b in range(len(small_banks)) if is_copied_bank(molp, b)}
    banks, bank_maps = [], []
    for c in range(k):
        bank_map = {}
        for b, bank in enumerate(small.get("banks", [])):
            if c > 0 and b not in copied:
                continue
            bank_map[b] = len(banks)
            nb = copy.deepcopy(bank)
            nb["name"] = copy_name(bank["name"], c)
            banks.append(nb)
        bank_maps.append(bank_map)
    large["banks"] = banks
    bank_names = [set(copy_name(small_banks[b], c) for b in m) for c, m in enumerate(bank_maps)]

    pads, pad_maps = [], []
    for c in range(k):
        pad_map = {}
        for i, pad in enumerate(small.get("pads", [])):
            if c > 0 and small_banks.index(pad["bank"]) not in copied:
                continue
            pad_map[i] = len(pads)
            p = copy.deepcopy(pad)
            # Copies sit down the edges; the pads of the banks kept once
            # stay where they are.
            x, y = p["x"], p["y"]
            if x == w - 1:
                x = k * w - 1
            p["x"], p["y"] = x, y + c * h
            p["name"] = copy_name(pad["name"], c)
            p["bank"] = copy_name(pad["bank"], c)
            p.pop("gid", None)
            p.get("int", {}).pop("ELEMENT_GLOBAL_ID", None)
            if c > 0:
                strip_roles(p)
            pads.append(p)
        pad_maps.append(pad_map)
    # Differential partners name the partner's pad id: it moves with the copy.
    for c, pad_map in enumerate(pad_maps):
        for old, new in pad_map.items():
            ints = pads[new].get("int", {})
            if "6" in ints:
                partner = pad_map.get(ints["6"])
                if partner is None:
                    del ints["6"]
                else:
                    ints["6"] = partner
            map_bank_ids(pads[new], bank_maps[c])
    large["pads"] = pads
    pad_names = [set(copy_name(small["pads"][i]["name"], c) for i in m) for c, m in enumerate(pad_maps)]

    def copy_pins(pins):
        out = []
        for c in range(k):
            for pin in pins:
                p = copy.deepcopy(pin)
                if "pads" in p:
                    p["pads"] = [copy_name(n, c) for n in p["pads"]]
                    if not all(n in pad_names[c] for n in p["pads"]):
                        continue
                if "banks" in p:
                    p["banks"] = [copy_name(n, c) for n in p["banks"]]
                    if not all(n in bank_names[c] for n in p["banks"]):
                        continue
                ids = p.get("vec_int", {}).get("IO_BANK_IDS", []) + (
                    [p["int"]["IO_BANK_ID"]] if "IO_BANK_ID" in p.get("int", {}) else [])
                if any(b not in bank_maps[c] for b in ids):
                    continue
                has_place = "pads" in p or "banks" in p or ids
                if c > 0 and not has_place:
                    continue  # a device-wide power pin stays once
                map_bank_ids(p, bank_maps[c])
                p["name"] = copy_name(pin["name"], c)
                if c > 0 and "pads" not in p and "TYPE_NAME" in p.get("string", {}):
                    # A bank's supply pins are told apart by their type name
                    # (VCCIO3A): each copy's pins feed the copy's banks.
                    p["string"]["TYPE_NAME"] = copy_name(p["string"]["TYPE_NAME"], c)
                out.append(p)
        return out

    pin_names = set()
    package = large.get("package", {})
    if "pins" in package:
        package["pins"] = copy_pins(small["package"]["pins"])
        pin_names = {p["name"] for p in package["pins"]}
    if "parasitics" in package:
        values = []
        for c in range(k):
            for v in small["package"]["parasitics"]:
                if copy_name(v["pin"], c) in pin_names:
                    nv = copy.deepcopy(v)
                    nv["pin"] = copy_name(v["pin"], c)
                    values.append(nv)
        package["parasitics"] = values
    supply = large.get("supply", {})
    if "pins" in supply:
        supply["pins"] = copy_pins(small["supply"]["pins"])
    if "voltages" in supply:
        voltages = []
        for v in small["supply"]["voltages"]:
            if "bank" not in v:
                voltages.append(v)
                continue
            for c in range(k):
                if copy_name(v["bank"], c) in bank_names[c]:
                    nv = copy.deepcopy(v)
                    nv["bank"] = copy_name(v["bank"], c)
                    voltages.append(nv)
        supply["voltages"] = voltages
    return large


def scale_hslp(small_hslp, small_molp, large_molp, name):
    """Versions for every LAB and MLAB tile, from a small tile of the same kind and row."""
    w, h = small_molp["grid"]["nx"], small_molp["grid"]["ny"]
    nx, ny = large_molp["grid"]["nx"], large_molp["grid"]["ny"]
    by_tile = {}
    for e in small_hslp["versions"]:
        by_tile.setdefault((e["x"], e["y"]), []).append(e)
    kinds = {}
    for x in range(w):
        kind = column_kind(small_molp["columns"], w, x)
        if kind is not None and kind[0] == LAB_ELEMENT:
            kinds.setdefault(kind, []).append(x)
    versions = []
    for x in range(nx):
        kind = column_kind(large_molp["columns"], nx, x)
        if kind not in kinds:
            continue
        choices = kinds[kind]
        sx = choices[x % len(choices)]
        for y in range(ny):
            for e in by_tile.get((sx, y % h), []):
                n = dict(e)
                n["x"], n["y"] = x, y
                versions.append(n)
    return {"part": name, "versions": versions}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--from", dest="small", required=True, help="the small part (its files are in --source)")
    parser.add_argument("--name", required=True, help="the new part's name")
    parser.add_argument("--enum", type=int, required=True, help="the new part's number (1 .. 65534)")
    parser.add_argument("--tiles", type=int, required=True, help="copies of the small grid along each side")
    parser.add_argument("--open-long-wires", action="store_true",
                        help="run the long wires both ways and let every short wire reach them (see open_long_wires)")
    parser.add_argument("--calibrate-wires", action="store_true",
                        help="the wire delays of a large die (see calibrate_wires)")
    parser.add_argument("--source", default=HERE, help="the folder of the small part's files")
    parser.add_argument("--dir", default=HERE, help="the folder to write to")
    args = parser.parse_args()
    if not re.fullmatch(r"[A-Za-z0-9_]+", args.name):
        parser.error("--name is letters, digits and underscores")
    if not 1 <= args.enum <= 65534:
        parser.error("--enum is 1 .. 65534")
    if not 1 <= args.tiles <= 200:
        parser.error("--tiles is 1 .. 200")
    src = lambda suffix: os.path.join(args.source, args.small + suffix)
    small_molp = read(src(".molp.json"))
    large_molp = scale_molp(small_molp, args.name, args.tiles,
                            {b for b in range(len(small_molp.get("io_banks", []))) if is_copied_bank(small_molp, b)},
                            args.open_long_wires)
    os.makedirs(args.dir, exist_ok=True)
    out = lambda suffix: os.path.join(args.dir, args.name + suffix)
    write(out(".json"), scale_part(read(src(".json")), small_molp, args.name, args.enum, args.tiles))
    write(out(".molp.json"), large_molp)
    docs = {}
    for entry in sorted(os.listdir(args.source)):
        prefix = args.small + "."
        if not entry.startswith(prefix) or not entry.endswith(".json") or entry.count(".") != 2:
            continue
        suffix = entry[len(args.small):]
        if suffix in (".json", ".molp.json"):
            continue
        doc = read(os.path.join(args.source, entry))
        if suffix == ".hslp.json":
            doc = scale_hslp(doc, small_molp, large_molp, args.name)
        else:
            doc["part"] = args.name
        docs[suffix] = doc
    if args.open_long_wires and ".dspf.json" in docs:
        chain_long_wire_loads(large_molp, docs[".dspf.json"])
    if args.calibrate_wires:
        if not all(s in docs for s in (".vune.json", ".dspf.json", ".gou.json")):
            fail("--calibrate-wires needs the small part's .vune.json, .dspf.json and .gou.json")
        calibrate_wires(large_molp, docs[".vune.json"], docs[".dspf.json"], docs[".gou.json"])
    for suffix, doc in docs.items():
        write(out(suffix), doc)


if __name__ == "__main__":
    main()
