#!/usr/bin/env python3
"""Writes zeb_micro_tnodes.def and zeb_micro_tnodes_aliases.def, the name
table of ZEB_MICRO_TNODES_ENUM (5592 values) and its aliases.

The values that the libraries and the device database name sit at fixed
numbers; the rest of the table holds placeholder names ("TNODE_<value>")
until the device database's full list replaces them. Run from any folder:
    python3 vrl/h/zeb_tables/make_micro_tnodes.py
"""
import os

COUNT = 5592
names = {}
users = {}


def put(value, name, user=None):
    assert 0 <= value < COUNT, value
    assert value not in names, (value, name, names.get(value))
    names[value] = name
    if user is not None:
        users[value] = user


def put_run(first, seq, user=None):
    for i, n in enumerate(seq):
        put(first + i, n, user(n) if user else None)


# Basic path words and buffer stages.
for v, n in [(0, "AIOT"), (1, "HIO"), (2, "VIO"), (5, "RISE"), (6, "FALL"), (7, "INPUT"), (8, "OUTPUT"),
             (9, "BIDIR"), (10, "OE"), (11, "S"), (12, "M"), (13, "MF"), (14, "F"), (15, "ADDER"), (16, "1P"),
             (56, "2P7S2"), (57, "RISETIME"), (58, "NORISETIME"), (59, "DELAY"), (60, "CLK"), (61, "CFG"),
             (62, "USR"), (63, "RATIO"), (64, "RMULT"), (65, "RTADJUST"), (66, "RSADJUST"),
             (67, "RTADJUST_FACTOR_0"), (68, "RSADJUST_FACTOR_0")]:
    put(v, n)
put(3, "PSIDE", "P")
put(4, "NSIDE", "N")
for v in range(17, 56):
    put(v, "%dP%dS" % (1 + (v - 17) // 8, (v - 17) % 8))
# Cell codes.
put_run(69, ["C%d" % (6500 + i) for i in range(116)])
# I/O cells and buffers.
for v, n in [(185, "IO_3VIO_DED_X17"), (186, "IO_48_LVDS_TILE"), (187, "NEW_MOD_IO_48_LVDS_TILE"),
             (189, "IO_3VIO_BUFFER"), (203, "SOC_PSS"), (206, "IO_4IOMODULE"), (207, "IO_CONFIG"),
             (220, "IOBUF0"), (221, "IOBUF1")]:
    put(v, n)
put(222, "LVDSIN", "LVDSIN")
# Temperatures, strengths, driver stages.
put(223, "0")
put(224, "85")
put(225, "NOM")
put_run(226, ["F100", "R100", "RF100", "N0", "N0RISE", "P8SP"])
# Supplies, models and I/O standards.
put(525, "33V")
put_run(526, ["SS", "TT", "FF", "II"])
put(549, "HSTL_12_I", "HSTL12_CLASS_I")
put(550, "HSTL_12_II", "HSTL12_CLASS_II")
put(582, "PCIX", "PCI-X")
put(585, "LVCMOS_3V", "3.3-V LVCMOS")
put(587, "LVCMOS_33", "LVCMOS")
put(588, "LVCMOS")
put(598, "LVDS", "LVDS")
put(600, "BUS_LVDS", "BUS LVDS")
put(601, "TMDS")
put(624, "CLKBUF")
put(631, "OUTPUT_ENABLE")
put(632, "DEFAULT")
# Currents, impedances, conditions, corners, power and gate nodes.
put_run(635, ["%dMA" % m for m in range(2, 26, 2)])
put(647, "25OHMS")
put(649, "DEDICATED")
put(650, "NORMAL")
put(668, "MINUS_40")
put(669, "100")
put(684, "OFF")
put(685, "LOW")
put(688, "MEDIUM")
put(693, "HIGH")
put(696, "MINUS_55")
put(697, "125")
mv = [3300, 3000, 2500, 1800, 1500, 1350, 1250, 1200, 1150, 1125, 1100, 1075, 1050, 1000, 950, 900, 850, 990]
put_run(735, ["%dMV" % m for m in mv], lambda n: "%.3fV" % (int(n[:-2]) / 1000.0))
put(753, "830MV")
put(754, "800MV")
put(757, "FAST")
put(758, "SLOW")
put(759, "NOMINAL")
put(761, "110")
put(763, "PGATE0", "x0_p:g")
# Gate nodes and path words of the Miradonte buffers: the gates measured
# under the pre-driver's names, and the legs, selects and keys that only the
# Miradonte DAGs use.
put_run(764, ["PGATE1", "PGATE2", "PGATE3", "PGATE4", "PGATE5", "PGATE6", "PGATE6A", "PGATE7", "PGATE7A",
              "PGATE7B", "PGATE7C"] + ["NGATE%d" % i for i in range(9)])
put_run(5100, ["%s%d%s" % (side, leg, end) for side in "PN" for leg in (5, 6, 7) for end in
               (["P", "SP", "SN"] if side == "P" else ["N", "SP", "SN"])] + ["N8N", "N8SP", "N8SN"] +
        ["PIN%s_GATE_%s" % (ab, pn) for ab in "AB" for pn in "PN"] + ["ON", "MEDHIGH", "MEDLOW", "VDROP", "DDRIO_0"])
# Termination and on-chip termination.
put(816, "TERMINATION")
put(817, "DIFFERENTIAL")
oct_names = (["SERIES_%d_OHMS_WITH_CALIBRATION" % r for r in (25, 34, 40, 48, 50, 60, 80, 120, 240)] +
             ["SERIES_%d_OHMS_WITHOUT_CALIBRATION" % r for r in (25, 34, 40, 48, 50, 60, 80, 120)] +
             ["PARALLEL_%d_OHMS_WITH_CALIBRATION" % r for r in (20, 30, 34, 40, 48, 50, 60, 80, 120, 240)])
put_run(818, oct_names)
# Pads, DQS groups, ports and clock networks.
put(845, "IO_P58T")
put(846, "IOREGDQS_P55T_P56T_P57T")
put(847, "DPA_P10T_P11T_P12T")
put(848, "PLLCOUT_1_")
put(849, "IQCLK_0_")
put(1706, "PLL")
put(1955, "QCLKMUXSEL0_RE_0_")
put(2163, "GCLK_IQCLKMUXSEL_0_RE_0_")
put(2959, "IOREGDQS_P40T_P41T_P42T_P43T")
# Memory interfaces.
put(3031, "EMIF_DDR2", "DDR2")
put(3032, "EMIF_DDR3", "DDR3")
put(3033, "EMIF_DDR4", "DDR4")
put(3034, "EMIF_LPDDR2", "LPDDR2")
put(3035, "EMIF_LPDDR3", "LPDDR3")
emif_terms = ["ISI", "DQS_SKEW", "CK_SKEW", "JITTER", "DCD", "SSO", "CALIBRATION_UNCERTAINTY", "BOARD_SKEW"]
put_run(3115, ["EMIF_RD_" + t for t in emif_terms], lambda n: "EMIF_FLS_STRING_" + n[len("EMIF_RD_"):])
put_run(3123, ["EMIF_WR_" + t for t in emif_terms], lambda n: "EMIF_FLS_STRING_WR_" + n[len("EMIF_WR_"):])
# Supplies, bins, variants, jitter and timing terms.
put(3180, "VCCPD")
put(3181, "DATOVRO")
put_run(3182, ["VID1", "VID2", "VID3", "VID3A", "VID3B", "VID2A", "VCCIO", "VCC"])
put(3248, "SPE")
put(3249, "P2C")
put(3250, "C2P")
put(3251, "SETUP")
put(3252, "HOLD")
put_run(3253, ["I1", "I2", "I3"])
put(3256, "I")
put(3259, "HFR")
put(3262, "LFD")
put(3263, "TIE_FRAC")
put(3264, "FPLL")
put(3265, "LCPLL")
put(3266, "CMU_CDR")
put(3267, "GPIO")
put_run(3272, ["OFFSET%d" % i for i in range(512)])
# Periphery, transceiver, PLL and DSP configuration.
put(3784, "XIO_SERDES_DPA0")
put(3785, "DLY_SETTING_32")
put(3786, "DSP_MODE")
put(4042, "DDR3")
put(4043, "DDR4")
put(4044, "LPDDR3")
put(4046, "HSSI_TILE")
put(4209, "INCLUDE")
# Indexed ports and plain numbers.
put_run(4345, ["ADD__%d" % i for i in range(32)], lambda n: n.replace("__", "[") + "]")
put_run(4377, ["LEIM__%d" % i for i in range(16)], lambda n: n.replace("__", "[") + "]")
put_run(4393, ["PHY_CLK_PHS__%d" % i for i in range(8)], lambda n: n.replace("__", "[").lower() + "]")
put(4401, "ZELT_ECC", "ZELT_ECC")
put_run(4959, [str(i) for i in range(1, 60)])
# Transceivers, power, PLL bandwidth, gate nodes and pre-emphasis.
put(5164, "VOD_IMPACTS_POWER")
put_run(5468, ["FREQ_600MHZ", "FREQ_933MHZ", "FREQ_1250MHZ", "FREQ_1440MHZ", "FREQ_1600MHZ", "HBW", "MBW", "LBW"])
put(5485, "RS_PGATE0", "x0_rsp:g")
put(5486, "RS_NGATE0", "x0_rsn:g")
put_run(5568, ["DUR_OFF", "DUR_0", "DUR_1", "DUR_2", "PRE_OFF", "PRE_0", "PRE_1", "PRE_2", "PRE_3"])
put(5591, "CORE_REFCLK")
# Characterised power: the supplies, static and dynamic draw by logic level,
# the single-ended pre-emphasis keys and the standards that use them.
put_run(5130, ["POWER", "STATIC", "DYNAMIC", "VCCN", "VCCR", "THERM", "ZERO", "ONE", "A_IOB_PREEMPHASIS_STRENGTH",
               "A_IOB_PREEMPHASIS_DURATION", "SSTL_12", "DIFF_SSTL_12", "DIFF_POD12"])

# I/O buffer netlists: path words, input classes, selects and the gate
# nodes of the buffers' legs, in free places of the table.
legs = ["0", "1", "2", "3", "4", "5A", "5B", "6A", "6B", "6C", "6D", "7A", "7B", "7C", "7D", "7E", "7F", "7G", "7H"]
buffer_words = ["WIRE", "EXTRAWIRE", "EOL", "A", "B", "C", "PU", "PD", "MODEL", "VBIAS", "DIN", "1N", "POD12",
                "OUTPUT_DISABLE", "IOBUF0_WITH_DQS", "IOBUF1_WITH_DQS", "DQSIN", "LVDSIN_WITH_DQS", "LVDSOUT",
                "LVDSOUT_WITH_DQS", "CODATOVR", "PCLKDPA", "DIFF", "PDIFF", "XSTL12", "XSTL125", "XSTL18", "TTL12",
                "TTL15", "TTL18", "TTL33", "1_8", "NONE",
                "A_IOB_LVDSOUT_PRE_EMP", "A_IOB_LVDSOUT_PRE_EMP_ON", "A_IOB_LVDSOUT_PRE_EMP_OFF",
                "A_IOB_LVDSOUT_VOD", "A_IOB_LVDSOUT_VOD_HIGH", "A_IOB_LVDSOUT_VOD_MEDHIGH",
                "A_IOB_LVDSOUT_VOD_MEDLOW", "A_IOB_LVDSOUT_VOD_LOW", "A_IOB_DQSIN", "A_IOB_DQSIN_ON",
                "A_IOB_DQSIN_OFF", "A_IOB_LVDSIN", "A_IOB_LVDSIN_ON", "A_IOB_LVDSIN_OFF", "A_IOB_INBUF_SELECT",
                "A_IOB_INBUF_SELECT_NON_VOLT_REF_HIGH", "A_IOB_INBUF_SELECT_NON_VOLT_REF_LOW",
                "A_IOB_INBUF_SELECT_VOLT_REF", "A_IOB_INBUF_DISABLED",
                "LVCMOS_1_2V", "LVCMOS_1_5V", "LVCMOS_1_8V", "LVCMOS_2_5V", "LVCMOS_3_0V", "LVCMOS_3_3V", "LVTTL_3_0V",
                "LVTTL_3_3V", "SSTL_15", "SSTL_135", "DIFF_SSTL_15", "DIFF_SSTL_135"]
buffer_words += ["%s_%s" % (leg, g) for leg in ["P0", "P1", "P2", "P3", "P4A", "P4B"] for g in ["G", "HV1", "GB", "HV0"]]
buffer_words += ["N1", "N2", "N3", "N4", "N5"]
buffer_words += ["%s%s%s" % (side, leg, end) for side in "PN" for leg in legs for end in ["P", "N", "SP", "SN"]]
buffer_words += ["KICKP_RS_F", "KICKP_RS_G", "KICKP_RS_H", "KICKN_RS_F", "KICKN_RS_G", "KICKN_RS_H"]
buffer_words += ["PIN%s_GATE_%s_%d" % (ab, pn, i) for ab in "AB" for pn in "PN" for i in (1, 2, 3)]
buffer_words += ["KUPA_GATE", "KUPB_GATE", "KDNA_GATE", "KDNB_GATE", "NTBN1_A", "NTBN1_B", "NTBN8_A", "NTBN8_B"]
put_run(4402, buffer_words)
gates = [("RT", leg) for leg in ["0", "1", "2", "3", "4", "5A"]] + [("RS", leg) for leg in legs if leg != "0"]
gate_at = 4402 + len(buffer_words)
for kind, leg in gates:
    for pn in "PN":
        put(gate_at, "%s_%sGATE%s" % (kind, pn, leg), "x%s_%s%s:g" % (leg.lower(), kind.lower(), pn.lower()))
        gate_at += 1
assert gate_at <= 4959, gate_at

for v in range(COUNT):
    names.setdefault(v, "TNODE_%d" % v)
seen = {}
for v in range(COUNT):
    key = names[v].lower()
    assert key not in seen, (names[v], v, seen.get(key))
    seen[key] = v

aliases = [("RTIME", 57), ("NORTIME", 58), ("3.3V_LVCMOS", 585), ("PCI-X", 582), ("BLVDS", 600), ("DED", 649),
           ("DATOVRO0", 3181), ("DATOVRO1", 3181)]
for i, n in enumerate(oct_names):
    aliases.append((n.replace("_OHMS_", "_OHM_"), 818 + i))
# The device library's short names of three calibrated terminations.
for short, long_name in (("SERIES_25_OHM_CAL", "SERIES_25_OHMS_WITH_CALIBRATION"),
                         ("SERIES_50_OHM_CAL", "SERIES_50_OHMS_WITH_CALIBRATION"),
                         ("PARALLEL_50_OHM_CAL", "PARALLEL_50_OHMS_WITH_CALIBRATION")):
    aliases.append((short, 818 + oct_names.index(long_name)))
# Lower-case spellings of the named values (lookups ignore case, so they
# change nothing; the device database's files use them).
lower = [(names[v].lower(), v) for v in range(COUNT) if not names[v].startswith("TNODE_") and names[v].lower() != names[v]]
aliases += lower

here = os.path.dirname(os.path.abspath(__file__))


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def ident(name):
    return "".join(c if c.isalnum() or c == "_" else "_" for c in name)


with open(os.path.join(here, "zeb_micro_tnodes.def"), "w") as f:
    f.write("// Generated by make_micro_tnodes.py: ZEB_ENUM_VALUE(name, debug name, user name or nullptr).\n")
    for v in range(COUNT):
        u = users.get(v)
        f.write("ZEB_ENUM_VALUE(%s, %s, %s)\n" % (ident(names[v]), c_string(names[v]), c_string(u) if u else "nullptr"))
with open(os.path.join(here, "zeb_micro_tnodes_aliases.def"), "w") as f:
    f.write("// Generated by make_micro_tnodes.py: ZEB_ENUM_ALIAS(name, value).\n")
    for n, v in aliases:
        f.write("ZEB_ENUM_ALIAS(%s, %d)\n" % (c_string(n), v))
print("values %d, with user names %d, aliases %d" % (COUNT, len(users), len(aliases)))
