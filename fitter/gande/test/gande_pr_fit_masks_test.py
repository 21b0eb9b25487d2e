"""The region masks after a fit of the example with nested reconfigurable
partitions.

Runs `veltrim fit` in a temporary folder whose veltrim.ini asks for the mask
stores ("mask_stores.json", which also lists the routing elements the fit
routed) and checks:
- the PR mask store: every routed element in exactly one region, no element
  in two, the static region and a reconfigurable region both holding
  routing; each region's power tiles are tiles whose setting in the
  design's "pwr_tile_settings" is 0, and a reconfigurable region has some;
- the secure connections: some in a reconfigurable region, none in the
  static one;
- the GLOBAL pass: the fit's debug line counts the clock routing it
  attributed, more than none;
- the error-detection store: the fit reports the design's two
  error-detection regions, and the store holds them, each with routing and
  blocks of its own, beside the static one.
The design is fitted twice: as it is, and with the other programming-file
identifier scheme (STATIC_PR_POF_ID off), whose placement differs. The
first fit must list no ignored assignment: the identifier registers and the
partitions' regions are read.
"""
import json
import os
import subprocess
import sys
import tempfile


def owners(store):
    """Routing element -> the ids of the store's regions that hold it."""
    held = {}
    for region in store["regions"]:
        for gid in region["routing"]:
            held.setdefault(gid, []).append(region["id"])
    return held


def check_pr(stores, settings):
    pr = stores["pr"]
    held = owners(pr)
    twice = {gid: ids for gid, ids in held.items() if len(ids) > 1}
    if twice:
        return "routing elements in two regions: %s" % sorted(twice.items())[:5]
    missing = [gid for gid in stores["routed"] if gid not in held]
    if not stores["routed"] or missing:
        return "%d routed elements, %d in no region: %s" % (len(stores["routed"]), len(missing), missing[:5])
    regions = {ids[0] for ids in held.values()}
    if 0 not in regions or not regions - {0}:
        return "expected routing of the static region and of a reconfigurable region, got regions %s" % sorted(regions)
    zero = {tile for tile, setting in enumerate(settings) if setting == 0}
    for region in pr["regions"]:
        if not set(region["tiles"]) <= zero:
            return "region %d lists tiles %s; the tiles of setting 0 are %s" % (region["id"], region["tiles"], sorted(zero))
    if not any(region["tiles"] for region in pr["regions"] if region["id"] != 0):
        return "no reconfigurable region lists a power tile"
    # Secured regions take the connections through which their routing could
    # reach another region's; the static region is never secured.
    if not any(region["secure"] for region in pr["regions"] if region["id"] != 0):
        return "no reconfigurable region lists a secure connection"
    if any(region["secure"] for region in pr["regions"] if region["id"] == 0):
        return "the static region lists secure connections"
    return None


def check_global(text):
    """The GLOBAL pass attributes the clock routing that enters the
    partitions over the spine taps."""
    marker = "attribute_bits_for_all_used_dims - GLOBAL is "
    counts = [int(line.split(marker)[1].split()[0]) for line in text.splitlines() if marker in line]
    if not counts or counts[-1] <= 0:
        return "the GLOBAL pass attributes no routing element: %s" % counts
    return None


def check_ed(stores, text):
    if "Found 2 design error detection region(s)" not in text:
        return "the fit does not report two error-detection regions"
    ed = stores["ed"]
    if ed["kind"] != 1:
        return "the error-detection store is of kind %s" % ed["kind"]
    ids = sorted(region["id"] for region in ed["regions"])
    if ids != [0, 1, 2]:
        return "error-detection regions %s, expected the static one and two" % ids
    for region in ed["regions"]:
        blocks = sum(len(gids) for gids in region["blocks"].values())
        if region["id"] != 0 and (not region["routing"] or not blocks):
            return "error-detection region %d holds %d routing elements and %d blocks" % (
                region["id"], len(region["routing"]), blocks)
    return None


def check(veltrim, design_path, static_pof_id):
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "veltrim.ini"), "w") as ini:
            ini.write("veltrim_write_mask_stores = on\nmsg_debug_GANDE = on\n")
        with open(design_path) as f:
            design = json.load(f)
        for assignment in design.get("assignments", []):
            if assignment.get("variable") == "STATIC_PR_POF_ID":
                assignment["value"] = static_pof_id
        design_copy = os.path.join(folder, "design.json")
        with open(design_copy, "w") as f:
            json.dump(design, f)
        run = subprocess.run([veltrim, "fit", design_copy], cwd=folder, capture_output=True, text=True)
        if run.returncode != 0:
            print(run.stdout, run.stderr)
            return 1
        # The identifier registers the static-region scheme ties and the
        # partitions' regions, which set the regions' masks, are used: the
        # fit reads every assignment of the design.
        if static_pof_id and ("Ignored Assignments" in run.stdout or "(171167)" in run.stdout):
            print("assignments the fit used are listed as ignored:\n", run.stdout)
            return 1
        with open(os.path.join(folder, "mask_stores.json")) as f:
            stores = json.load(f)
    settings = [int(s) for s in design["chip"]["pwr_tile_settings"].split(",")]
    text = run.stdout + run.stderr
    for fault in (check_pr(stores, settings), check_ed(stores, text), check_global(text)):
        if fault:
            print("STATIC_PR_POF_ID %s: %s" % (static_pof_id, fault))
            return 1
    print("ok (STATIC_PR_POF_ID %s): %d routed elements" % (static_pof_id, len(stores["routed"])))
    return 0


def main(veltrim, design_path):
    veltrim = os.path.abspath(veltrim)
    for static_pof_id in (True, False):
        if check(veltrim, os.path.abspath(design_path), static_pof_id) != 0:
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
