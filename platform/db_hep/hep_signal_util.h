#pragma once
// Whether two input terminals receive the same signal. The signal of an
// input is its source output (followed through hierarchy) or its tie to a
// constant, the delay chain it passes and the global network that carries
// it; its inversion is a matter of the port's polarity and is left to the
// caller.
class KRB_ATOM_ITERM;

// The ways two signals differ, as bits; 0 when they are the same.
enum HEP_SIGNAL_DIFFERENCE : int {
    HEP_SIGNAL_SAME = 0,
    HEP_SIGNAL_DIFFERENT_SOURCE = 1,
    HEP_SIGNAL_DIFFERENT_TIE = 2,
    HEP_SIGNAL_DIFFERENT_DELAY_CHAIN = 4,
    // Only the global network differs: the same signal reaches both.
    HEP_SIGNAL_DIFFERENT_GLOBAL = 8,
};

// Null terminals count as unconnected ones.
bool hep_are_signal_sources_equal(const KRB_ATOM_ITERM* a, const KRB_ATOM_ITERM* b);
int hep_get_signal_difference(const KRB_ATOM_ITERM* a, const KRB_ATOM_ITERM* b);
