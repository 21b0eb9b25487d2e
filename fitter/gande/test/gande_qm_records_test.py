"""The connection records a compile leaves for the next quickmend recompile.

Runs gande_qm_records_dump, a base compile of the counter whose one timed
connection (cnt[1]'s data input) has a 300 ps delay (40 ps for hold) and the
delay budgets 1.5 and 9.0, in a temporary folder, and reads the records it
stored with its compile database: the segment "luz2" of the revision's
archive in "db" (a 32-byte segment header, then "LUZC", version 1, the
record count and per record the atom name, port type and literal index
followed by the 24-byte record, unpacked with struct as "<iidff": setup
slack, hold slack, slack ratio, minimum and maximum delay budget).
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


def main(dump):
    with tempfile.TemporaryDirectory() as folder:
        run = subprocess.run([os.path.abspath(dump), folder], capture_output=True, text=True)
        if run.returncode != 0:
            print(run.stdout, run.stderr)
            return 1
        period = int(run.stdout.split()[1])
        path = os.path.join(folder, "db", "veltrim.luz2.cdb")
        if not os.path.isfile(path):
            print("no records stored")
            return 1
        with open(path, "rb") as f:
            records = read_records(f.read())
    failures = []
    for (name, port, literal), values in sorted(records.items()):
        print("%s port %d literal %d: setup %d hold %d ratio %.4f budgets %g %g" % ((name, port, literal) + values))
    # Every driven input has a record; only cnt[1]'s data input is timed.
    data = [values for (name, _, _), values in records.items() if values[0] != NEVER_MEASURED and name == "cnt[1]"]
    comb = [values for (name, _, _), values in records.items() if name == "cnt[1]~comb"]
    if len(data) != 1 or not comb:
        failures.append("timed records of cnt[1]: %d, records of cnt[1]~comb: %d" % (len(data), len(comb)))
    else:
        setup, hold, ratio, min_budget, max_budget = data[0]
        if setup != period - 300:
            failures.append("setup slack %d, expected %d" % (setup, period - 300))
        if hold != NEVER_MEASURED:
            failures.append("hold slack %d measured with the switch off" % hold)
        if abs(ratio - (period - 300) / period) > 1e-6:
            failures.append("slack ratio %g" % ratio)
        if (min_budget, max_budget) != (1.5, 9.0):
            failures.append("budgets %g %g" % (min_budget, max_budget))
        for values in comb:
            if values[3:] != (-1.0, -1.0):
                failures.append("a connection without budgets has %g %g" % values[3:])
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
