#!/usr/bin/env python3
"""Writes vlg_korvel_clock_uncertainty.txt: the KORVEL clock-uncertainty DAG.

IOPLL jitter by VCO frequency point, bandwidth mode and M-counter offset
(CLK|PLL|<freq>|<bandwidth>|OFFSET<m>|{LFD,HFR,SPE}), and the source jitter
of transceiver clocks (CLK|<source>|HFR). Values in picoseconds here,
seconds in the file. M counters share the values of their range: the
first offset of a range holds them, the others link to it.
"""
import os

FREQS = ["FREQ_600MHZ", "FREQ_933MHZ", "FREQ_1250MHZ", "FREQ_1440MHZ", "FREQ_1600MHZ"]
# Bandwidth: (LFD, HFR, SPE) at 600 MHz and M in the first range, ps.
BANDWIDTH = {"LBW": (12.0, 24.0, 30.0), "MBW": (10.0, 20.0, 25.0), "HBW": (8.0, 16.0, 20.0)}
# Each faster frequency point takes 2 ps off HFR and 1 ps off LFD.
RANGES = [(2, 8, 0.0), (9, 32, 4.0), (33, 511, 10.0)]  # M range and the SPE it adds
SOURCES = {"FPLL": 6.0, "CORE_REFCLK": 30.0, "TNODE_4167": 8.0, "TNODE_5583": 12.0, "TNODE_5584": 14.0}


def seconds(ps):
    return "%.4g" % (ps * 1e-12)


def main():
    lines = ["# KORVEL clock uncertainty, written by make_clock_uncertainty_text.py."]
    for i, freq in enumerate(FREQS):
        for bw, (lfd, hfr, spe) in BANDWIDTH.items():
            for first, last, extra in RANGES:
                base = "CLK|PLL|%s|%s|OFFSET%d" % (freq, bw, first)
                lines.append("%s|LFD %s" % (base, seconds(lfd - i)))
                lines.append("%s|HFR %s" % (base, seconds(hfr - 2 * i)))
                lines.append("%s|SPE %s" % (base, seconds(spe + extra)))
                for m in range(first + 1, last + 1):
                    lines.append("CLK|PLL|%s|%s|OFFSET%d &%s" % (freq, bw, m, base))
    lines.append("# Transceiver clock sources: FPLL (reference clock from a pin), CORE_REFCLK,")
    lines.append("# REFCLK (4167), RX_CHANNEL (5583), TX_CHANNEL (5584).")
    for source, hfr in SOURCES.items():
        lines.append("CLK|%s|HFR %s" % (source, seconds(hfr)))
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "vlg_korvel_clock_uncertainty.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
