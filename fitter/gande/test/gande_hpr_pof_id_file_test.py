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
is missing, malformed or disagrees with its registers, or whose pads lack
the I/O standards a previous compile gave them. With its pads' standards
and no identifier scheme such a top fits, and the fit records the base
revision's files (seen in the debug output).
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


def preserved_top(design, scheme, standards):
    """The design with a top netlist that may not be modified, the static
    identifier scheme or none, and its pads' I/O standards when asked."""
    preserved = copy.deepcopy(design)
    for netlist in preserved["netlists"]:
        if netlist["name"] != preserved["top"]:
            continue
        netlist["modifiable"] = False
        for atom in netlist["atoms"]:
            if standards and atom["type"].endswith("_IO_PAD"):
                atom["attributes"] = {"enum": {"103": 12}}
    variables = ("HIERARCHICAL_PR_POF_ID", "STATIC_PR_POF_ID")
    preserved["assignments"] = [a for a in preserved["assignments"] if a["variable"] not in variables]
    if scheme:
        preserved["assignments"].append({"variable": "STATIC_PR_POF_ID", "value": True})
    return preserved


def refused_cases(design):
    """(name, design, texts the messages must hold) of each refused variant."""
    escape = copy.deepcopy(design)
    escape["design"] = "../escape"
    cases = [("../escape", escape, ["../escape"])]
    for stored, says in ((None, "carries no stored identifier"),
                         ("0x12345678", 'is "0x12345678"'),
                         ("0x1234567", '"0x1234567" is not "0x" followed by 8 hexadecimal digits')):
        preserved = preserved_top(design, True, True)
        if stored is not None:
            preserved["assignments"].append(
                {"target": preserved["design"], "variable": "PRPOF_ID_VALUE", "value": stored})
        cases.append(("preserved top, stored %s" % stored, preserved, ['partition "Top"', says]))
    cases.append(("preserved top without I/O standards", preserved_top(design, False, False),
                  ['pad "clk" of netlist "top", which may not be modified, has no I/O standard']))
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
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "veltrim.ini"), "w") as ini:
            ini.write("msg_debug_GANDE = on\n")
        run = fit(veltrim, preserved_top(design, False, True), folder)
        records = ["Generating global assignment PR_BASE_REVISION_FILE pr_nested.vdb",
                   "Generating global assignment PR_BASE_BLOCK_FILE Top=pr_nested.static.prb"]
        missing = [r for r in records if r not in run.stdout + run.stderr]
        if run.returncode != 0 or missing:
            print("preserved top: exit %d, missing %s\n%s" % (run.returncode, missing, run.stdout + run.stderr))
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
