#!/usr/bin/env python3
"""Reads the lookahead debug file section by section and checks that every
section has the size its header gives and that the file ends after the last.

Usage: dax_dem_lookahead_check.py FILE NLOCAL NDELTA
"""
import math
import struct
import sys


def main():
    path, nlocal_arg, ndelta_arg = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    data = open(path, "rb").read()
    at = 0

    def take(n):
        nonlocal at
        if at + n > len(data):
            sys.exit("%s: %d bytes wanted at %d, file has %d" % (path, n, at, len(data)))
        chunk = data[at:at + n]
        at += n
        return chunk

    nx, ny, box, nlocal, ndelta = struct.unpack("<5i", take(20))
    local_paths, delta_paths = struct.unpack("<2B", take(2))
    if (nlocal, ndelta) != (nlocal_arg, ndelta_arg):
        sys.exit("header says %d local and %d delta maps, expected %d and %d" % (nlocal, ndelta, nlocal_arg, ndelta_arg))
    if local_paths or delta_paths:
        sys.exit("path sections are not expected without path tracking")
    width = 2 * box + 1
    index = struct.unpack("<%di" % (nx * ny), take(4 * nx * ny))
    if nlocal and max(index) != nlocal - 1:
        sys.exit("the largest local index is %d, expected %d" % (max(index), nlocal - 1))
    if any(i < -1 for i in index):
        sys.exit("a local index is below -1")
    local = struct.unpack("<%df" % (4 * nlocal * width * width), take(16 * nlocal * width * width))
    if not all(math.isfinite(v) and 0.0 <= v <= 1.0 for v in local):
        sys.exit("a local record is not a delay in seconds")
    names = []
    for _ in range(ndelta):
        record = take(33)
        element = record[:16].split(b"\0")[0].decode()
        direction = record[16:32].split(b"\0")[0].decode()
        if record[32] not in (0, 1) or not element or not direction:
            sys.exit("bad map info record %r" % record)
        names.append((element, direction, record[32]))
    if sorted(n for n in names if n[0] == "PLACER") != [("PLACER", "PLACER", 0), ("PLACER", "PLACER", 1)]:
        sys.exit("the two PLACER maps are missing: %r" % names)
    cells = (2 * nx - 1) * (2 * ny - 1)
    delays = struct.unpack("<%df" % (4 * ndelta * cells), take(16 * ndelta * cells))
    if not all(math.isfinite(v) for v in delays):
        sys.exit("a delta delay is not finite")
    costs = struct.unpack("<%df" % (2 * ndelta * cells), take(8 * ndelta * cells))
    if not all(math.isfinite(v) and v >= 0.0 for v in costs):
        sys.exit("a cost is negative")
    if at != len(data):
        sys.exit("%d bytes after the last section" % (len(data) - at))
    print("%s: %dx%d, box %d, %d local maps, %d delta maps" % (path, nx, ny, box, nlocal, ndelta))


if __name__ == "__main__":
    main()
