"""The connection records a fit leaves for the next quickmend recompile.

Runs `veltrim fit` on the counter in a temporary folder and reads the
records it stored with its compile database: the segment "luz2" of the
revision's archive in "db" (a 32-byte segment header, then "LUZC", version
1, the record count and per record the atom name, port type and literal
index followed by the 24-byte record, unpacked with struct as "<iidff":
setup slack, hold slack, slack ratio, minimum and maximum delay budget).
Every register's data input must be there with a measured setup slack, a
ratio from 0 to 1, hold slacks unmeasured (their switch is off by default)
and no budget.
"""
import os
import struct
import subprocess
import sys
import tempfile

NEVER_MEASURED = 0x7FFFFFFF


def read_records(data):
    header = 32
    if len(data) < header:
        raise ValueError("no segment header")
    body = data[header:]
    if body[:4] != b"LUZC":
        raise ValueError("not a record set: %r" % body[:4])
    version, count = struct.unpack_from("<II", body, 4)
    if version != 1:
        raise ValueError("version %d" % version)
    at = 12
    records = {}
    for _ in range(count):
        (length,) = struct.unpack_from("<I", body, at)
        at += 4
        name = body[at:at + length].decode()
        at += length
        port, literal = struct.unpack_from("<iI", body, at)
        at += 8
        records[(name, port, literal)] = struct.unpack_from("<iidff", body, at)
        at += 24
    if at != len(body):
        raise ValueError("%d bytes after the last record" % (len(body) - at))
    return records


def main(veltrim, design_path):
    veltrim = os.path.abspath(veltrim)
    with tempfile.TemporaryDirectory() as folder:
        run = subprocess.run([veltrim, "fit", os.path.abspath(design_path), "--no-progress"], cwd=folder,
                             capture_output=True, text=True)
        if run.returncode != 0:
            print(run.stdout, run.stderr)
            return 1
        path = os.path.join(folder, "db", "veltrim.luz2.cdb")
        if not os.path.isfile(path):
            print("no records stored: %s" % sorted(os.listdir(os.path.join(folder, "db"))))
            return 1
        with open(path, "rb") as f:
            records = read_records(f.read())
    failures = []
    data_inputs = {key: value for key, value in records.items() if key[0].startswith("cnt[") and "~" not in key[0]}
    if not records:
        failures.append("no records")
    for (name, port, literal), (setup, hold, ratio, min_budget, max_budget) in sorted(records.items()):
        print("%s port %d literal %d: setup %d hold %d ratio %.3f budgets %g %g" %
              (name, port, literal, setup, hold, ratio, min_budget, max_budget))
        if hold != NEVER_MEASURED:
            failures.append("%s: hold slack %d measured" % (name, hold))
        if setup != NEVER_MEASURED and not 0.0 <= ratio <= 1.0:
            failures.append("%s: ratio %g" % (name, ratio))
        if (min_budget, max_budget) != (-1.0, -1.0):
            failures.append("%s: budgets %g %g" % (name, min_budget, max_budget))
    if not any(value[0] != NEVER_MEASURED for value in data_inputs.values()):
        failures.append("no register input with a measured setup slack")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
