#pragma once
// Pin questions of the incremental utility that signal probing asks.
#include "fitter/gande/gande_export.h"

#include <string>

class DEV_PAD;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class KRB_CHIP_DB_ENTRY;

// "usable" when the programming settings of CHIP leave PAD free, else the
// text naming the programming function that keeps it. PART_TRAIT_24 and
// PART_TRAIT_25 are the part's traits 24 and 25.
GANDE_EXPORT std::string gande_pin_needed_for_programming(const KRB_CHIP_DB_ENTRY* chip, const DEV_PAD* pad,
                                                          bool part_trait_24, bool part_trait_25);
// A transceiver pin: its I/O standard is one only transceivers use.
GANDE_EXPORT bool gande_is_hssi_pin(const KRB_ATOM_NODE* atom);
// The negative pad of a differential pair: the pin records that it is not
// the positive one.
GANDE_EXPORT bool gande_is_differential_neg_pin(const KRB_ATOM_NODE* atom);
// Exactly one fan-out (across partitions), used as a PLL input.
GANDE_EXPORT bool gande_does_oterm_feed_pll(const KRB_ATOM_OTERM* oterm);
// Any connected input driven (across partitions) by a PLL's output of usage 37.
GANDE_EXPORT bool gande_is_atom_fed_by_pll(const KRB_ATOM_NODE* atom);
