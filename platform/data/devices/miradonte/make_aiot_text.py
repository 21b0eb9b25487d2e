#!/usr/bin/env python3
"""Writes the micro-tnode text of the Miradonte buffer DAGs.

Same form as the Korvel DAGs (and written with the Korvel generator's
text, corner and shared tables): vlg_miradonte_aiot_common.txt holds what
every corner shares, each vlg_miradonte_aiot_<process>_<temperature>_<corner>.txt
the corner's reference delays and input-delay fit, then includes the common
file. The Miradonte buffers differ in their LVDS I/O rows (main, slew
pull-up and slew pull-down gates, gate data by VCCPD level), their LVDS
output (gate data by pre-emphasis and VOD select, VOD legs 1 and 2) and the
IBIS supply drops of calibrated parallel OCT; the calibration code
adjustments are the Korvel ones with a factor of 8 and, for the IBIS flow,
the resistance multipliers (RMULT) of parallel OCT. Delays are picoseconds. Run it
from this folder after changing the tables; the build turns the corner
files into the DAG archives the builder reads.
"""
import os
import sys

sys.dont_write_bytecode = True

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "korvel"))
from make_aiot_text import (CALIBRATED_STANDARDS, CORE, CORNERS, EDGES, PARALLEL_OCT, Text,  # noqa: E402
                            calibration_adjustments, gate_data, input_timing, lvds_gate_data, output_enable,
                            output_wires, power, three_volt, write_family)

CELL = "IO_48_LVDS_TILE"
# The parts' slow and fast corners run the core at 850 mV (the typical one at
# 900 mV); their core-voltage branches take the 900-mV gate data, the corner
# files and the transistor data of each process and temperature carry the
# corner's own speed.
CORE_LEVELS = ["850MV"]
# Grade 1, the fastest, simulates on fast silicon in both timing corners, so
# the hot corner has fast silicon at 100 C as well.
MIRADONTE_CORNERS = dict(CORNERS, ff_100c={"slow": 1.02, "nom": 0.95, "fast": 0.88})
UP_ROWS = ["P0", "P1", "P2", "P3", "P4", "P5", "P6", "P7", "P7A"]
DOWN_ROWS = ["N0", "N1", "N2", "N3", "N4", "N5", "N6", "N7A", "N7B"]
VCCPD_LEVELS = ["1800MV", "2500MV", "3000MV"]
LVDS_GATES = ["PINA_GATE_P", "PINA_GATE_N", "PINB_GATE_P", "PINB_GATE_N",
              "PINA_GATE_P_1", "PINA_GATE_N_1", "PINB_GATE_P_1", "PINB_GATE_N_1",
              "PINA_GATE_P_2", "PINA_GATE_N_2", "PINB_GATE_P_2", "PINB_GATE_N_2",
              "KUPA_GATE", "KUPB_GATE", "KDNA_GATE", "KDNB_GATE", "NTBN1_A", "NTBN1_B", "NTBN8_A", "NTBN8_B"]


def lvdsio_gates():
    gates = []
    for rows, end in ((UP_ROWS, "P"), (DOWN_ROWS, "N")):
        for k, row in enumerate(rows):
            gates.append(row + end)
            if k >= 3:
                gates += [row + "SP", row + "SN"]
    return gates


def lvdsio_output(t):
    t.note(CELL + ": gate data of the LVDS I/O rows at 1.8 V VCCPD, shared by the higher levels")
    gate_data(t, [CELL, "OUTPUT", "1800MV"], lvdsio_gates(), 30.0)
    for level in VCCPD_LEVELS[1:]:
        t.link([CELL, "OUTPUT", level], [CELL, "OUTPUT", "1800MV"])
    for side in ("1P", "1N"):
        t.link([CELL, "OUTPUT", CORE, side, "DIN"], ["DIN", side])
    for edge in EDGES:
        t.leaf([CELL, "OUTPUT", "DDRIO_0", "MODEL", edge], 1)


def lvds_out(t):
    t.note(CELL + ": the LVDS output, one set of gate data for every pre-emphasis and VOD")
    base = [CELL, "LVDS", "OFF", "LOW"]
    lvds_gate_data(t, base, LVDS_GATES)
    for pe in ("NONE", "ON", "OFF"):
        for vod in ("LOW", "MEDLOW", "MEDHIGH", "HIGH"):
            if [pe, vod] != base[2:]:
                t.link([CELL, "LVDS", pe, vod], base)


def ibis_drops(t):
    t.note("IBIS supply drops (volts) of calibrated parallel OCT, by VCCIO level")
    for level, drop in (("1800MV", 0.12), ("1500MV", 0.1), ("1350MV", 0.09), ("1250MV", 0.085), ("1200MV", 0.08)):
        for ohms in PARALLEL_OCT:
            t.leaf(["VDROP", level, "PARALLEL_%d_OHMS_WITH_CALIBRATION" % ohms], drop * 50.0 / ohms)


def resistance_multipliers(t):
    t.note("resistance multipliers of calibrated parallel OCT in the IBIS flow")
    for standard in CALIBRATED_STANDARDS:
        for ohms in PARALLEL_OCT:
            t.leaf(["RMULT", standard, "PARALLEL_%d_OHMS_WITH_CALIBRATION" % ohms, "RATIO"], 1.0 + ohms / 1000.0)


def core_levels(t):
    t.note("core-voltage branches of the other core levels, as the " + CORE + " ones")
    seen = []
    for line in list(t.lines):
        if line.startswith("#"):
            continue
        path = line.split(" ")[0][len("AIOT|"):].split("|")
        if CORE in path:
            prefix = path[:path.index(CORE)]
            if prefix not in seen:
                seen.append(prefix)
    for prefix in seen:
        for level in CORE_LEVELS:
            t.link(prefix + [level], prefix + [CORE])


def common():
    t = Text()
    three_volt(t)
    lvdsio_output(t)
    lvds_out(t)
    input_timing(t, CELL, False, True)
    input_timing(t, "IO_3VIO_BUFFER", True, True)
    output_enable(t)
    output_wires(t, CELL, True)
    output_wires(t, "IO_3VIO_BUFFER", True)
    ibis_drops(t)
    power(t, CELL, "tile", [CELL, "POWER"], "VCCPD", "vod_first",
          (["ON", "OFF", "NONE"], ["LOW", "MEDLOW", "MEDHIGH", "HIGH"]))
    power(t, "IO_3VIO_BUFFER", "3v", ["IO_3VIO_BUFFER", "POWER"], "VCCPD")
    calibration_adjustments(t, 8.0, 8.0)
    resistance_multipliers(t)
    core_levels(t)
    return t


if __name__ == "__main__":
    write_family("miradonte", common(), corner_table=MIRADONTE_CORNERS)
