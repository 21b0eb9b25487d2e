"""Python's json module must read what JSON_WRITER wrote and find the same
document, member order included, as in the reference print."""
import json
import os
import sys


def load(path):
    with open(path, encoding="utf-8") as f:
        # Pairs as lists keep the member order in the comparison.
        return json.load(f, object_pairs_hook=list)


def main():
    folder = sys.argv[1]
    written = load(os.path.join(folder, "written.json"))
    expected = load(os.path.join(folder, "expected.json"))
    if written != expected:
        print("written.json differs from expected.json")
        print("written: ", written)
        print("expected:", expected)
        return 1
    print("ok:", len(written), "top-level members")
    return 0


if __name__ == "__main__":
    sys.exit(main())
