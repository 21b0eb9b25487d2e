"""Recomputes the programming-file ids of the example with nested
reconfigurable partitions from what the dump says they were built from:
id = SHA-256(SHA-256(H(r) + the sorted wire-LUT items)), the clock routing
adding nothing here (no routed clock enters the partitions). Checks that
the order of the items does not matter and their text does."""
import hashlib
import json
import subprocess
import sys


def wirelut_hash(region_hash, items):
    h = hashlib.sha256(bytes.fromhex(region_hash))
    for item in sorted(item.encode() for item in items):
        h.update(item)
    return h.digest()


def main():
    out = subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout
    parts = {p["partition"]: p for p in json.loads(out)}
    assert set(parts) == {"Top", "pr1"}, parts
    pr1 = parts["pr1"]
    assert len(pr1["items"]) >= 2, pr1
    w = wirelut_hash(pr1["region_hash"], pr1["items"])
    # A partition below the top: the clock update hashes W again with the
    # clock words (none here).
    assert hashlib.sha256(w).hexdigest() == pr1["id"], (pr1, hashlib.sha256(w).hexdigest())
    # The top partition keeps W; its enclosed PR partition (pr1) has no
    # wire-LUT places recorded.
    top = parts["Top"]
    assert wirelut_hash(top["region_hash"], top["items"]).hex() == top["id"], top
    # Reordering the items keeps W, changing one place or port name does not.
    assert wirelut_hash(pr1["region_hash"], list(reversed(pr1["items"]))) == w
    moved = [pr1["items"][0] + "X"] + pr1["items"][1:]
    assert wirelut_hash(pr1["region_hash"], moved) != w
    print("ok")


if __name__ == "__main__":
    main()
