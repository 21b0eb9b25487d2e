#!/usr/bin/env python3
"""Writes the micro-tnode text of the Korvel buffer DAGs (both revisions).

vlg_<fam>_aiot_common.txt holds what every corner shares (gate delays and
rise times, drive-strength bits, input wires, output enable); each corner
file vlg_<fam>_aiot_<process>_<temperature>_<corner>.txt holds the corner's
reference delays and input-delay fit, then includes the common file, whose
nodes link to the corner's. Delays are picoseconds. Run it from this folder
after changing the tables below; the build turns the corner files into the
DAG archives the buffer netlist builders read.
"""

LEGS = ["0", "1", "2", "3", "4", "5A", "5B", "6A", "6B", "6C", "6D",
        "7A", "7B", "7C", "7D", "7E", "7F", "7G", "7H"]
SLEWS = {"F": 1.0, "MF": 1.15, "M": 1.35, "S": 1.6}
EDGES = ("RISE", "FALL")
LOW_VOLTAGES = ["1800MV", "1500MV", "1350MV", "1250MV", "1200MV"]
CORE = "900MV"
CORNERS = {  # process_temperature -> corners, with a delay factor per corner
    "ss_100c": {"slow": 1.25, "nom": 1.15, "fast": 1.05},
    "tt_25c": {"slow": 1.1, "nom": 1.0, "fast": 0.92},
    "ff_0c": {"slow": 0.95, "nom": 0.88, "fast": 0.8},
}
STANDARDS = {  # standard -> (input class on the LVDS tile, on the 3-V buffer, strengths)
    "LVCMOS_1_2V": ("TTL18", "TTL12", ["2MA", "4MA", "6MA", "8MA"]),
    "LVCMOS_1_5V": ("TTL18", "TTL15", ["2MA", "4MA", "6MA", "8MA", "10MA", "12MA"]),
    "LVCMOS_1_8V": ("TTL18", "TTL18", ["2MA", "4MA", "6MA", "8MA", "10MA", "12MA"]),
    "LVCMOS_2_5V": (None, "TTL18", ["4MA", "8MA", "12MA", "16MA"]),
    "LVCMOS_3_0V": (None, "TTL33", ["4MA", "8MA", "12MA", "16MA"]),
    "LVTTL_3_0V": (None, "TTL33", ["4MA", "8MA", "12MA", "16MA"]),
    "SSTL_15": ("XSTL18", "XSTL18", ["8MA", "12MA", "DEFAULT"]),
}
PORTS = ("CODATOVR", "DATOVRO", "PCLKDPA")
LVDS_GATES = ["PINA_GATE_P_1", "PINA_GATE_P_2", "PINA_GATE_P_3", "PINA_GATE_N_1", "PINA_GATE_N_2",
              "PINA_GATE_N_3", "PINB_GATE_P_1", "PINB_GATE_P_2", "PINB_GATE_P_3", "PINB_GATE_N_1",
              "PINB_GATE_N_2", "PINB_GATE_N_3", "KUPA_GATE", "KUPB_GATE", "KDNA_GATE", "KDNB_GATE",
              "NTBN1_A", "NTBN1_B", "NTBN8_A", "NTBN8_B"]


def fmt(v):
    return ("%.4g" % v)


class Text:
    def __init__(self):
        self.lines = []

    def leaf(self, path, value):
        self.lines.append("AIOT|" + "|".join(path) + " " + fmt(value))

    def link(self, target, source):
        self.lines.append("AIOT|" + "|".join(target) + " &AIOT|" + "|".join(source))

    def note(self, text):
        self.lines.append("# " + text)


def gate_data(t, node, gates, base):
    """DELAY and RISETIME of GATES below NODE, per slew and edge."""
    for i, gate in enumerate(gates):
        for slew, f in SLEWS.items():
            for edge in EDGES:
                delay = (base + 1.5 * (i % 19)) * f * (1.0 if edge == "RISE" else 1.06)
                rise = 18.0 * f
                t.leaf(node + [gate, "DELAY", slew, edge], delay)
                t.leaf(node + [gate, "RISETIME", slew, edge], rise if edge == "RISE" else -rise)


def lvds_tile_gates():
    return [s + leg + end for s in "PN" for leg in LEGS for end in ("P", "N", "SP", "SN")]


def three_volt(t):
    cell = "IO_3VIO_BUFFER"
    t.note("3-V buffer: gate data per VCCIO level (HV gates only at 1.8 V and below)")
    for level, gates in (("1800MV", ["_G", "_HV1", "_GB", "_HV0"]), ("3000MV", ["_G", "_GB"])):
        names = [leg + g for leg in ("P0", "P1", "P2", "P3", "P4A", "P4B") for g in gates]
        names += ["N%d" % i for i in range(6)]
        node = [cell, "OUTPUT", CORE, level]
        gate_data(t, node, names, 42.0 if level == "1800MV" else 38.0)
        for edge in EDGES:
            t.leaf(node + ["VBIAS", edge], 0.62 if edge == "RISE" else 0.58)
        t.link(node + ["1P", "DIN"], ["DIN", cell, "1P"])
        t.link(node + ["1N", "DIN"], ["DIN", cell, "1N"])
    for level in LOW_VOLTAGES[1:]:
        t.link([cell, "OUTPUT", CORE, level], [cell, "OUTPUT", CORE, "1800MV"])
    t.link([cell, "OUTPUT", CORE, "2500MV"], [cell, "OUTPUT", CORE, "3000MV"])
    for decoder in ("0", "1", "IOBUF0", "IOBUF1"):
        for edge in EDGES:
            t.leaf([cell, "OUTPUT", decoder, "MODEL", edge], 1)
    t.note("3-V buffer: drive-strength bits {PU, PD}")
    for standard, (_, _, strengths) in STANDARDS.items():
        for k, strength in enumerate(strengths):
            word = (1 << (k + 1)) - 1 if strength != "DEFAULT" else 0x1f
            t.leaf([cell, standard, strength, "PU"], word)
            t.leaf([cell, standard, strength, "PD"], word)


def lvds_tile_output(t, cell, with_decoder_level):
    t.note(cell + ": gate data of both sides at 1.8 V, shared by the lower VCCIO levels")
    prefix = [cell, "OUTPUT"] + (["IOBUF0"] if with_decoder_level else [])
    gate_data(t, prefix + ["1800MV"], lvds_tile_gates(), 30.0)
    for level in LOW_VOLTAGES[1:]:
        t.link(prefix + [level], prefix + ["1800MV"])
    for side in ("1P", "1N"):
        t.link([cell, "OUTPUT", CORE, side, "DIN"], ["DIN", side])
    for decoder in ("IOBUF0", "IOBUF1", "0", "1"):
        for edge in EDGES:
            t.leaf([cell, "OUTPUT", decoder, "MODEL", edge], 3)


def lvds_gate_data(t, node, gates):
    """DELAY and RISETIME of the LVDS output's GATES below NODE, per edge."""
    # Pin A follows the output, pin B opposes it; the kickers pulse, the
    # termination gates turn on.
    for i, gate in enumerate(gates):
        for edge in EDGES:
            up = edge == "RISE"
            if gate.startswith("PINA") or gate in ("KUPA_GATE", "KDNB_GATE"):
                sign = -1 if up else 1
            elif gate.startswith("NTBN"):
                sign = 1
            else:
                sign = 1 if up else -1
            t.leaf(node + ["DELAY", gate, edge], 55.0 + 2.0 * (i % 6))
            t.leaf(node + ["RISETIME", gate, edge], sign * 22.0)


def lvds_out(t, cell, kinds):
    t.note(cell + ": the LVDS output, one set of gate data for every pre-emphasis and VOD")
    base = [cell, kinds[0], "A_IOB_LVDSOUT_PRE_EMP", "A_IOB_LVDSOUT_PRE_EMP_OFF", "A_IOB_LVDSOUT_VOD",
            "A_IOB_LVDSOUT_VOD_LOW"]
    lvds_gate_data(t, base, LVDS_GATES)
    for pe in ("NONE", "A_IOB_LVDSOUT_PRE_EMP_ON", "A_IOB_LVDSOUT_PRE_EMP_OFF"):
        for vod in ("LOW", "MEDLOW", "MEDHIGH", "HIGH"):
            node = [cell, kinds[0], "A_IOB_LVDSOUT_PRE_EMP", pe, "A_IOB_LVDSOUT_VOD", "A_IOB_LVDSOUT_VOD_" + vod]
            if node != base:
                t.link(node, base)
    for kind in kinds[1:]:
        t.link([cell, kind], [cell, kinds[0]])


INPUT_CLASSES = ["TTL18", "XSTL18", "PDIFF", "DIFF"]


def input_timing(t, cell, three_volt_cell, reva):
    t.note(cell + ": input delays (fit A + B/sqrt(slew) + C/slew) and wires")
    classes = ["TTL12", "TTL15", "TTL18", "TTL33", "XSTL12", "XSTL125", "XSTL18", "PDIFF"] if three_volt_cell \
        else INPUT_CLASSES
    levels = LOW_VOLTAGES + (["2500MV", "3000MV", "3300MV"] if three_volt_cell else [])
    for klass in classes:
        for vccpd in ("1800MV", "2500MV", "3000MV"):
            for vccn in levels:
                t.link([cell, "INPUT", "DELAY", CORE, klass, vccpd, vccn], ["DELAY", "INPUT"])
        wire = [cell, "INPUT", "WIRE", CORE, klass]
        for child in ("0", "1", "IOBUF0", "IOBUF1", "DQSIN", "LVDSIN"):
            for port in PORTS + (("LVDSIN",) if reva else ()):
                for edge in EDGES:
                    t.leaf(wire + [child, port, edge], 12.0 + (3.0 if port == "DATOVRO" else 0.0) +
                           (1.0 if edge == "FALL" else 0.0))
        for edge in EDGES:
            t.leaf(wire + ["DQSIN", edge], 16.0 if edge == "RISE" else 17.0)
            if not reva:
                t.leaf(wire + ["LVDSIN", edge], 14.0 if edge == "RISE" else 15.0)
    for edge in EDGES:
        t.leaf([cell, "INPUT", "EXTRAWIRE", CORE, edge], 4.0 if edge == "RISE" else 4.5)
        if not reva:
            t.leaf([cell, "INPUT", "EXTRAWIRE", "IOBUF0", CORE, edge], 1.0)
            t.leaf([cell, "INPUT", "EXTRAWIRE", "LVDSIN", CORE, edge], 1.5)


def configuration_bit_inputs(t, cell, reva):
    t.note(cell + ": inputs of configuration-bit-model pins, by input selects")
    combos = [("A_IOB_DQSIN_OFF", "A_IOB_LVDSIN_OFF", se, buf)
              for se in ("A_IOB_INBUF_SELECT_NON_VOLT_REF_HIGH", "A_IOB_INBUF_SELECT_NON_VOLT_REF_LOW",
                         "A_IOB_INBUF_SELECT_VOLT_REF") for buf in ("IOBUF0", "IOBUF1")]
    combos += [("A_IOB_DQSIN_OFF", "A_IOB_LVDSIN_ON", "A_IOB_INBUF_DISABLED", "LVDSIN"),
               ("A_IOB_DQSIN_ON", "A_IOB_LVDSIN_OFF", "A_IOB_INBUF_DISABLED", "DQSIN")]
    for dqs, lvds, se, buf in combos:
        if reva and buf == "IOBUF1":
            continue  # the revision-A paths do not name the buffer
        selects = ["A_IOB_DQSIN", dqs, "A_IOB_LVDSIN", lvds, "A_IOB_INBUF_SELECT", se]
        for vccn in LOW_VOLTAGES:
            if reva:
                t.link([cell, "INPUT", "DELAY"] + selects + [vccn], ["DELAY", "INPUT"])
            else:
                delay_buf = "IOBUF0" if buf == "IOBUF1" else buf
                if buf != "IOBUF1":
                    t.link([cell, "INPUT", delay_buf, "DELAY"] + selects + [vccn], ["DELAY", "INPUT"])
        if reva:
            wire = [cell, "INPUT", "WIRE"] + selects
            for child in ("IOBUF0", "IOBUF1", "DQSIN", "LVDSIN"):
                for port in PORTS + ("LVDSIN",):
                    for edge in EDGES:
                        t.leaf(wire + [child, port, edge], 11.0 + (1.0 if edge == "FALL" else 0.0))
            for edge in EDGES:
                t.leaf(wire + ["DQSIN", edge], 15.0)
        else:
            for vccn in LOW_VOLTAGES:
                wire = [cell, "INPUT", "WIRE", CORE, buf] + selects + [vccn]
                for port in PORTS:
                    for edge in EDGES:
                        t.leaf(wire + [port, edge], 11.0 + (1.0 if edge == "FALL" else 0.0))
                for edge in EDGES:
                    t.leaf(wire + [edge], 11.0)


def output_enable(t):
    t.note("output enable and disable times, by side, standard, strength and slew")
    for kind, base in (("OUTPUT_ENABLE", 410.0), ("OUTPUT_DISABLE", 380.0)):
        for standard, (_, _, strengths) in STANDARDS.items():
            for k, strength in enumerate(strengths):
                for slew, f in SLEWS.items():
                    for edge in EDGES:
                        t.leaf([kind, "VIO", standard, strength, slew, edge],
                               (base - 6.0 * k) * f + (4.0 if edge == "FALL" else 0.0))
        t.link([kind, "HIO"], [kind, "VIO"])


def output_wires(t, cell, reva):
    t.note(cell + ": output wire delays by decoder, the extra wire and the LVDS output wire")
    for edge in EDGES:
        rise = edge == "RISE"
        for decoder in ("IOBUF0", "IOBUF1", "0", "1"):
            t.leaf([cell, "OUTPUT", CORE, "WIRE", decoder, "DIN", edge], 20.0 if rise else 22.0)
        t.leaf([cell, "OUTPUT", "EXTRAWIRE", CORE, edge], 3.0 if rise else 3.5)
        if cell == "IO_3VIO_BUFFER":
            continue
        if reva:
            t.leaf([cell, "LVDS", CORE, "WIRE", edge], 12.0 if rise else 13.0)
            t.leaf([cell, "LVDS", "A_IOB_LVDSOUT_PRE_EMP", "A_IOB_LVDSOUT_PRE_EMP_OFF", "A_IOB_LVDSOUT_VOD",
                    "A_IOB_LVDSOUT_VOD_LOW", "WIRE", edge], 14.0 if rise else 15.0)
        else:
            t.leaf([cell, "LVDSOUT", CORE, "WIRE", edge], 10.0 if rise else 11.0)
    if not reva and cell != "IO_3VIO_BUFFER":
        t.leaf([cell, "OUTPUT", "EOL"], 1.05)  # end-of-life factor of the output delays


# Characterised power: static draw (watts) by supply and logic level and
# dynamic energy per transition (joules), by cell, direction, standard and
# configuration. Outputs: drive strength and slew rate (the SSTL-12 and POD
# standards also by pre-emphasis strength and duration), LVDS by
# pre-emphasis and VOD; inputs by on-chip termination.
POWER_OUTPUTS = {  # cell kind -> standard -> drive strengths
    "tile": {"LVCMOS_1_2V": ["2MA", "4MA", "DEFAULT"], "LVCMOS_1_5V": ["2MA", "4MA", "6MA", "8MA", "DEFAULT"],
             "LVCMOS_1_8V": ["2MA", "4MA", "6MA", "8MA", "10MA", "12MA", "16MA", "DEFAULT"],
             "SSTL_15": ["8MA", "12MA", "DEFAULT"], "DIFF_SSTL_15": ["8MA", "12MA", "DEFAULT"],
             "SSTL_12": ["8MA", "12MA", "DEFAULT"], "DIFF_SSTL_12": ["8MA", "12MA", "DEFAULT"],
             "POD12": ["8MA", "12MA", "DEFAULT"], "DIFF_POD12": ["8MA", "12MA", "DEFAULT"]},
    "3v": {"LVCMOS_1_8V": ["4MA", "8MA", "DEFAULT"], "LVCMOS_2_5V": ["4MA", "8MA", "12MA", "DEFAULT"],
           "LVCMOS_3_0V": ["4MA", "8MA", "12MA", "16MA", "DEFAULT"],
           "LVCMOS_3_3V": ["4MA", "8MA", "12MA", "16MA", "DEFAULT"],
           "LVTTL_3_0V": ["4MA", "8MA", "12MA", "16MA", "DEFAULT"]},
}
PREEMPHASIS_STANDARDS = ("SSTL_12", "DIFF_SSTL_12", "POD12", "DIFF_POD12")
POWER_INPUT_OCT = ["OFF"] + ["PARALLEL_%d_OHM_WITH_CALIBRATION" % r for r in (20, 30, 34, 40, 48, 60, 80, 120, 240)]
STANDARD_VOLTS = {"LVCMOS_1_2V": 1.2, "LVCMOS_1_5V": 1.5, "LVCMOS_1_8V": 1.8, "LVCMOS_2_5V": 2.5, "LVCMOS_3_0V": 3.0,
                  "LVCMOS_3_3V": 3.3, "LVTTL_3_0V": 3.0, "SSTL_15": 1.5, "DIFF_SSTL_15": 1.5, "SSTL_12": 1.2,
                  "DIFF_SSTL_12": 1.2, "POD12": 1.2, "DIFF_POD12": 1.2, "LVDS": 1.8}


def power_leaves(t, node, scale, predriver):
    """The static and dynamic leaves of one configuration, SCALE times the base draw."""
    for supply, (zero, one, energy) in (("VCC", (2e-6, 2e-6, 0.05e-12)), ("VCCN", (40e-6, 55e-6, 1.2e-12)),
                                        (predriver, (12e-6, 12e-6, 0.3e-12)), ("THERM", (30e-6, 42e-6, 0.9e-12))):
        t.leaf(node + ["STATIC", supply, "ZERO"], zero * scale)
        t.leaf(node + ["STATIC", supply, "ONE"], one * scale)
        t.leaf(node + ["DYNAMIC", supply], energy * scale)


LVDS_PRE_EMPHASIS = ["A_IOB_LVDSOUT_PRE_EMP_ON", "A_IOB_LVDSOUT_PRE_EMP_OFF"]
LVDS_VOD = ["A_IOB_LVDSOUT_VOD_LOW", "A_IOB_LVDSOUT_VOD_MEDLOW", "A_IOB_LVDSOUT_VOD_MEDHIGH",
            "A_IOB_LVDSOUT_VOD_HIGH"]


def power(t, cell, kind, top, predriver, lvds=None, lvds_keys=(LVDS_PRE_EMPHASIS, LVDS_VOD)):
    """The power data of CELL under TOP (the path to its OUTPUT and INPUT
    nodes). LVDS: how the LVDS output's keys run, "four_keys" (pre-emphasis
    key and value, VOD key and value) or "vod_first" (VOD value, then
    pre-emphasis value); None for a cell without one."""
    t.note(cell + ": characterised power by standard and configuration")
    for standard, strengths in POWER_OUTPUTS[kind].items():
        volts = STANDARD_VOLTS[standard]
        node = top + ["OUTPUT", standard]
        for k, strength in enumerate(strengths):
            for j, (slew, f) in enumerate(SLEWS.items()):
                power_leaves(t, node + [strength, slew], volts * (1.0 + 0.25 * k) / f, predriver)
                if standard not in PREEMPHASIS_STANDARDS:
                    continue
                level = node + [strength, slew, "A_IOB_PREEMPHASIS_STRENGTH"]
                if k == 0 and j == 0:
                    for p, pre in enumerate(("PRE_0", "PRE_1", "PRE_2", "PRE_3")):
                        for d, dur in enumerate(("DUR_0", "DUR_1", "DUR_2")):
                            power_leaves(t, level + [pre, "A_IOB_PREEMPHASIS_DURATION", dur],
                                         volts * (1.1 + 0.1 * p + 0.05 * d), predriver)
                else:
                    t.link(level, node + [strengths[0], "F", "A_IOB_PREEMPHASIS_STRENGTH"])
    for standard in list(POWER_OUTPUTS[kind]) + (["LVDS"] if lvds else []):
        node = top + ["INPUT", standard]
        power_leaves(t, node + [POWER_INPUT_OCT[0]], STANDARD_VOLTS[standard] * 0.2, predriver)
        power_leaves(t, node + [POWER_INPUT_OCT[1]], STANDARD_VOLTS[standard] * 0.9, predriver)
        for oct in POWER_INPUT_OCT[2:]:
            t.link(node + [oct], node + [POWER_INPUT_OCT[1]])
    if lvds:
        pre_emphasis, vod = lvds_keys
        for p, pe in enumerate(pre_emphasis):
            for v, level in enumerate(vod):
                keys = [level, pe] if lvds == "vod_first" else ["A_IOB_LVDSOUT_PRE_EMP", pe, "A_IOB_LVDSOUT_VOD", level]
                power_leaves(t, top + ["OUTPUT", "LVDS"] + keys, 1.8 * (1.5 + 0.1 * p + 0.2 * v), predriver)


CALIBRATED_STANDARDS = ["SSTL_15", "DIFF_SSTL_15"]
SERIES_OCT = [25, 34, 40, 48, 50, 60, 80, 120, 240]
PARALLEL_OCT = [20, 30, 34, 40, 48, 50, 60, 80, 120, 240]


def calibration_adjustments(t, series_factor, parallel_factor):
    """RSADJUST (series) and RTADJUST (parallel): the family factor, whose
    log2 is the right shift of the calibration codes, and the ratio the
    codes of each calibrated standard and termination are multiplied by."""
    t.note("calibration code adjustments: factor (shift = log2) and ratio per standard and termination")
    for selector, factor, kind, ohms_list in (("RSADJUST", series_factor, "SERIES", SERIES_OCT),
                                              ("RTADJUST", parallel_factor, "PARALLEL", PARALLEL_OCT)):
        t.leaf([selector, selector + "_FACTOR_0", "RATIO"], factor)
        for standard in CALIBRATED_STANDARDS:
            for ohms in ohms_list:
                oct_name = "%s_%d_OHMS_WITH_CALIBRATION" % (kind, ohms)
                t.leaf([selector, standard, oct_name, "RATIO"], round(factor * (50.0 / ohms) ** 0.25, 3))


def common(reva):
    t = Text()
    lvds_cell = "NEW_MOD_IO_48_LVDS_TILE" if reva else "IO_48_LVDS_TILE"
    three_volt(t)
    lvds_tile_output(t, lvds_cell, not reva)
    lvds_out(t, lvds_cell, ["LVDS"] if reva else ["LVDSOUT", "LVDSOUT_WITH_DQS"])
    input_timing(t, lvds_cell, False, reva)
    input_timing(t, "IO_3VIO_BUFFER", True, reva)
    configuration_bit_inputs(t, lvds_cell, reva)
    output_wires(t, lvds_cell, reva)
    output_wires(t, "IO_3VIO_BUFFER", reva)
    if reva:
        power(t, lvds_cell, "tile", [lvds_cell, "POWER"], "VCCR", "four_keys")
    else:
        power(t, lvds_cell, "tile", [lvds_cell, "POWER", "C"], "VCCR", "four_keys")
        t.link([lvds_cell, "POWER", "B"], [lvds_cell, "POWER", "C"])
    power(t, "IO_3VIO_BUFFER", "3v", ["IO_3VIO_BUFFER", "POWER"], "VCCR")
    if reva:
        t.note("configuration cells: the LVDS tile's data, and their fixed strength")
        for cell in ("IO_CONFIG", "SOC_PSS"):
            t.link([cell], [lvds_cell])
        t.leaf(["IO_CONFIG", "1_8", "10MA", "PU"], 0x0f)
        t.leaf(["IO_CONFIG", "1_8", "10MA", "PD"], 0x0f)
        t.leaf(["SOC_PSS", "1_8", "8MA", "PU"], 0x07)
        t.leaf(["SOC_PSS", "1_8", "8MA", "PD"], 0x07)
    output_enable(t)
    if not reva:
        calibration_adjustments(t, 4.0, 2.0)
    return t


def corner(fam, factor, name):
    t = Text()
    t.note("The corner's reference delays and input-delay fit; the rest is common.")
    for edge in EDGES:
        for side, base in ((["1P"], 120.0), (["1N"], 110.0), (["IO_3VIO_BUFFER", "1P"], 140.0),
                           (["IO_3VIO_BUFFER", "1N"], 135.0)):
            t.leaf(["DIN"] + side + [edge], base * factor + (6.0 if edge == "FALL" else 0.0))
        t.leaf(["DIN", "1P", "POD12", edge], 128.0 * factor)
        t.leaf(["DIN", "1N", "POD12", edge], 118.0 * factor)
        for coefficient, value in (("A", 180.0), ("B", 40.0), ("C", 8.0)):
            t.leaf(["DELAY", "INPUT", coefficient, edge], value * factor + (5.0 if edge == "FALL" else 0.0))
    if fam == "korvel":
        t.leaf(["IO_48_LVDS_TILE", "INPUT", "EOL"], 1.02)  # end-of-life factor of the input delays
    t.lines.append("include vlg_%s_aiot_common.txt" % fam)
    return t


def write(name, text, header):
    with open(name, "w") as out:
        out.write(header + "\n".join(text.lines) + "\n")


HEADER = "# Micro-tnode text of the %s buffer DAG%s; written by make_aiot_text.py.\n"


def write_family(fam, common_text, corner_text=None, corner_table=None):
    """The common file of FAM and its corner files (CORNERS unless CORNER_TABLE is given)."""
    write("vlg_%s_aiot_common.txt" % fam, common_text, HEADER % (fam, "s, common to every corner"))
    for pt, corners in (corner_table or CORNERS).items():
        for c, factor in corners.items():
            name = "vlg_%s_aiot_%s_%s" % (fam, pt, c)
            write(name + ".txt", (corner_text or corner)(fam, factor, name), HEADER % (fam, " " + pt + " " + c))


if __name__ == "__main__":
    for fam, reva in (("korvel", False), ("korvel_reva", True)):
        write_family(fam, common(reva))
