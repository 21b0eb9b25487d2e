"""The region masks after a fit of the example with nested reconfigurable
partitions.

Runs `veltrim fit` in a temporary folder whose veltrim.ini asks for the mask
stores ("mask_stores.json") and checks the PR mask store: every routing
element in exactly one region, the static region and a reconfigurable
region both holding routing, and the error-detection store written too.
The design is fitted twice: as it is, and with the other programming-file
identifier scheme (STATIC_PR_POF_ID off), whose placement differs. The
first fit must not list the identifier registers as ignored assignments.
"""
import json
import os
import subprocess
import sys
import tempfile


def check(veltrim, design_path, static_pof_id):
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "veltrim.ini"), "w") as ini:
            ini.write("veltrim_write_mask_stores = on\n")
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
        # The identifier registers the static-region scheme ties are used,
        # not ignored assignments.
        if static_pof_id and "| PR Programming-File ID Register" in run.stdout:
            print("the identifier registers are listed as ignored:\n", run.stdout)
            return 1
        with open(os.path.join(folder, "mask_stores.json")) as f:
            stores = json.load(f)
    pr = stores["pr"]
    owner = {}
    for region in pr["regions"]:
        for gid in region["routing"]:
            if gid in owner:
                print("routing element %d is in regions %d and %d" % (gid, owner[gid], region["id"]))
                return 1
            owner[gid] = region["id"]
    regions = set(owner.values())
    if 0 not in regions or not regions - {0}:
        print("expected routing of the static region and of a reconfigurable region, got regions %s" % sorted(regions))
        return 1
    if stores["ed"]["kind"] != 1:
        print("the error-detection store is of kind %s" % stores["ed"]["kind"])
        return 1
    print("ok (STATIC_PR_POF_ID %s): %d routing elements in regions %s" % (static_pof_id, len(owner), sorted(regions)))
    return 0


def main(veltrim, design_path):
    veltrim = os.path.abspath(veltrim)
    for static_pof_id in (True, False):
        if check(veltrim, os.path.abspath(design_path), static_pof_id) != 0:
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
