"""Python's json module must read a design snapshot: with object_pairs_hook
the repeated "timing_model" keys of the corners all stay, and the atoms and
routing-element network nodes are those of the design."""
import json
import os
import sys


def main():
    folder = sys.argv[1]
    with open(os.path.join(folder, "snapshot.json"), encoding="utf-8") as f:
        members = json.load(f, object_pairs_hook=list)
    expected = {}
    with open(os.path.join(folder, "expected.txt"), encoding="utf-8") as f:
        for line in f:
            key, value = line.split()
            expected[key] = int(value)
    found = {
        "atoms": sum(len(v) for k, v in members if k == "atoms"),
        "nodes": sum(len(v) for k, v in members if k.endswith("_network")),
        "models": sum(1 for k, _ in members if k == "timing_model"),
    }
    if found != expected:
        print("found", found, "expected", expected)
        return 1
    print("ok:", found)
    return 0


if __name__ == "__main__":
    sys.exit(main())
