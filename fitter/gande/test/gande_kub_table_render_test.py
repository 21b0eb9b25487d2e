"""Checks the netlist-modification table as the report renders it: seven
columns under the expected header, rows ordered by node name (a node's own
records in the order they were added), ports named from the port maps, and
the retiming footer."""
import subprocess
import sys


def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


def main():
    out = subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout
    lines = out.splitlines()
    assert lines[0].endswith(" Netlist Optimizations"), lines[0]
    grid = [cells(l) for l in lines if l.startswith("|")]
    header, rows = grid[0], grid[1:]
    assert header == ["Node", "Action", "Operation", "Reason", "Node Port", "Destination Node",
                      "Destination Port"], header
    assert all(len(r) == 7 for r in rows), rows
    assert [r[0] for r in rows] == ["render_alpha", "render_mid", "render_mid", "render_zeta"], rows
    assert [r[1] for r in rows][:3] == ["Duplicated", "Inverted", "Packed Register"], rows
    assert rows[0][5] == "render_alpha_Duplicate", rows[0]
    assert rows[0][4] != "" and rows[0][6] != "", rows[0]
    assert all(r[4] == "" and r[5] == "" for r in rows[1:]), rows
    assert lines[-1] == "Note: Retiming optimizations are not included in this table", lines[-1]
    print("ok")


if __name__ == "__main__":
    main()
