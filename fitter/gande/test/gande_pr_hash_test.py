"""Recomputes the programming-file ids of the example with nested
reconfigurable partitions from what the dump says they were built from:
W = SHA-256(H(r) + the wire-LUT items in byte order); the top partition
stores W, a partition below it SHA-256(W) (the clock routing adds nothing
here: no routed clock enters the partitions). The top's items come in
terminal order, which is not byte order, so the product must sort them;
a moved wire-LUT (a renamed item) must change the id the product stores."""
import hashlib
import json
import subprocess
import sys


def wirelut_hash(region_hash, items):
    h = hashlib.sha256(bytes.fromhex(region_hash))
    for item in sorted(item.encode() for item in items):
        h.update(item)
    return h.digest()


def expected_id(part, items):
    w = wirelut_hash(part["region_hash"], items)
    return (w if part["partition"] == "Top" else hashlib.sha256(w).digest()).hex()


def main():
    out = subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout
    parts = {p["partition"]: p for p in json.loads(out)}
    assert set(parts) == {"Top", "pr1"}, parts
    top = parts["Top"]
    assert top["items"] != sorted(top["items"]), ("the top's items are already in byte order", top)
    for part in parts.values():
        assert len(part["items"]) >= 2, part
        assert part["id"] == expected_id(part, part["items"]), (part, expected_id(part, part["items"]))
        assert part["renamed_items"] != part["items"], part
        assert part["renamed_id"] == expected_id(part, part["renamed_items"]), part
        assert part["renamed_id"] != part["id"], part
    print("ok")


if __name__ == "__main__":
    main()
