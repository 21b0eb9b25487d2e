"""Python's json module must read the interconnect circuit dump: its input
node, the net's nodes, resistors and capacitors, and per load its node and
the input capacitances of its switch in the OFF, PARA and ON modes."""
import glob
import json
import os
import sys


def main():
    folder = sys.argv[1]
    files = glob.glob(os.path.join(folder, "dspf_circuit_*.json"))
    if len(files) != 1:
        print("expected one circuit file, found", files)
        return 1
    with open(files[0], encoding="utf-8") as f:
        circuit = json.load(f)
    expected = {}
    with open(os.path.join(folder, "expected.txt"), encoding="utf-8") as f:
        for line in f:
            key, value = line.split()
            expected[key] = int(value)
    found = {
        "nodes": circuit["num_nodes"],
        "loads": len(circuit["loads"]),
        "input_node": circuit["input_node"],
    }
    if found != expected:
        print("found", found, "expected", expected)
        return 1
    for load in circuit["loads"]:
        if list(load.keys()) != ["node", "OFF", "PARA", "ON"]:
            print("load members", list(load.keys()))
            return 1
        if any(len(load[m]) != 2 or min(load[m]) < 0 for m in ("OFF", "PARA", "ON")):
            print("load capacitances", load)
            return 1
    if len(circuit["resistors"]) != 3 or len(circuit["capacitors"]) != 3:
        print("net", circuit["resistors"], circuit["capacitors"])
        return 1
    print("ok:", found)
    return 0


if __name__ == "__main__":
    sys.exit(main())
