"""The identifier file of a fit under the hierarchical identifier scheme,
and the designs whose identifier a fit refuses.

Runs `veltrim fit` on the example design with nested reconfigurable
partitions, switched from the static-region scheme to the hierarchical one
and named "rev..2" (dots inside a name are a plain file name), in a
temporary folder, and checks "rev..2.hpr_pof_id.txt": one line per
reconfigurable partition, "name : index : value" with 8 lower-case
hexadecimal digits each, the indexes counting from 1, nothing else.

Then fits variants that must stop with a user error (exit 1) before the
post-plan stage reports success: a design name that leaves the output
folder, and a top netlist that may not be modified whose stored identifier
is missing, malformed or disagrees with its registers.
"""
import copy
import json
import os
import re
import subprocess
import sys
import tempfile

LINE = re.compile(r"^([^ ]+) : ([0-9a-f]{8}) : ([0-9a-f]{8})$")


def fit(veltrim, design, folder):
    path = os.path.join(folder, "design.json")
    with open(path, "w") as f:
        json.dump(design, f)
    return subprocess.run([veltrim, "fit", path], cwd=folder, capture_output=True, text=True)


def check_file(text):
    if not text.endswith("\n"):
        return "the file does not end with a line end"
    names = []
    for number, line in enumerate(text[:-1].split("\n"), 1):
        match = LINE.match(line)
        if match is None:
            return "line %d is not 'name : %%08lx : %%08lx': %r" % (number, line)
        if int(match.group(2), 16) != number:
            return "line %d has index %s" % (number, match.group(2))
        names.append(match.group(1))
    if names != ["pr1", "cots", "pr2"]:
        return "partitions %s" % names
    return None


def refused_cases(design):
    """(name, design, texts the messages must hold) of each refused variant."""
    escape = copy.deepcopy(design)
    escape["design"] = "../escape"
    cases = [("../escape", escape, ["../escape"])]
    for stored, says in ((None, "carries no stored identifier"),
                         ("0x12345678", 'is "0x12345678"'),
                         ("0x1234567", '"0x1234567" is not "0x" followed by 8 hexadecimal digits')):
        preserved = copy.deepcopy(design)
        for netlist in preserved["netlists"]:
            if netlist["name"] == preserved["top"]:
                netlist["modifiable"] = False
        for assignment in preserved["assignments"]:
            if assignment["variable"] == "HIERARCHICAL_PR_POF_ID":
                assignment["variable"] = "STATIC_PR_POF_ID"
        if stored is not None:
            preserved["assignments"].append(
                {"target": preserved["design"], "variable": "PRPOF_ID_VALUE", "value": stored})
        cases.append(("preserved top, stored %s" % stored, preserved, ['partition "Top"', says]))
    return cases


def main(veltrim, design_path):
    veltrim = os.path.abspath(veltrim)
    with open(design_path) as f:
        design = json.load(f)
    for assignment in design["assignments"]:
        if assignment["variable"] == "STATIC_PR_POF_ID":
            assignment["variable"] = "HIERARCHICAL_PR_POF_ID"
    failures = 0
    hierarchical = copy.deepcopy(design)
    hierarchical["design"] = "rev..2"
    with tempfile.TemporaryDirectory() as folder:
        run = fit(veltrim, hierarchical, folder)
        if run.returncode != 0:
            print(run.stdout, run.stderr)
            return 1
        with open(os.path.join(folder, "rev..2.hpr_pof_id.txt"), newline="") as f:
            fault = check_file(f.read())
        if fault:
            print(fault)
            failures += 1
    for name, variant, says in refused_cases(design):
        with tempfile.TemporaryDirectory() as parent:
            folder = os.path.join(parent, "out")
            os.mkdir(folder)
            run = fit(veltrim, variant, folder)
            text = run.stdout + run.stderr
            problems = []
            if run.returncode != 1:
                problems.append("exit %d" % run.returncode)
            if "post-plan operations: ok" in text:
                problems.append("the post-plan stage reports success")
            if "Internal Error" in text:
                problems.append("an internal error")
            problems += ["no %r" % s for s in says if s not in text]
            if os.listdir(parent) != ["out"]:
                problems.append("files outside the output folder: %s" % os.listdir(parent))
            if problems:
                print("%s: %s\n%s" % (name, "; ".join(problems), text))
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
