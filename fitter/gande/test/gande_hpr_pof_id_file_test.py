"""The identifier file of a fit under the hierarchical identifier scheme.

Runs `veltrim fit` on the example design with nested reconfigurable
partitions, switched from the static-region scheme to the hierarchical one,
in a temporary folder, and checks "<revision>.hpr_pof_id.txt": one line per
reconfigurable partition, "name : index : value" with 8 lower-case
hexadecimal digits each, the indexes counting from 1, nothing else.
"""
import json
import os
import re
import subprocess
import sys
import tempfile

LINE = re.compile(r"^([^ ]+) : ([0-9a-f]{8}) : ([0-9a-f]{8})$")


def main(veltrim, design_path):
    veltrim = os.path.abspath(veltrim)
    with open(design_path) as f:
        design = json.load(f)
    for assignment in design["assignments"]:
        if assignment["variable"] == "STATIC_PR_POF_ID":
            assignment["variable"] = "HIERARCHICAL_PR_POF_ID"
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "hpr.json")
        with open(path, "w") as f:
            json.dump(design, f)
        run = subprocess.run([veltrim, "fit", path], cwd=folder, capture_output=True, text=True)
        if run.returncode != 0:
            print(run.stdout, run.stderr)
            return 1
        name = os.path.join(folder, design["design"] + ".hpr_pof_id.txt")
        with open(name, newline="") as f:
            text = f.read()
    if not text.endswith("\n"):
        print("the file does not end with a line end")
        return 1
    lines = text[:-1].split("\n")
    names = []
    for number, line in enumerate(lines, 1):
        match = LINE.match(line)
        if match is None:
            print("line %d is not 'name : %%08lx : %%08lx': %r" % (number, line))
            return 1
        if int(match.group(2), 16) != number:
            print("line %d has index %s" % (number, match.group(2)))
            return 1
        names.append(match.group(1))
    if names != ["pr1", "cots", "pr2"]:
        print("partitions %s" % names)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
