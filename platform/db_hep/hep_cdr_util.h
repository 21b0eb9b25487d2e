#pragma once
// Clock-data-recovery facts about I/O atoms.
class KRB_ATOM_NODE;

class HEP_CDR_UTIL {
public:
    HEP_CDR_UTIL() = delete;

    // Whether the pad atom is a transceiver pin (an atom of a transceiver
    // type). With `is_positive` given, it receives whether the pad is
    // recorded as the positive pad of its pair.
    static bool is_hssi_differential_pin(const KRB_ATOM_NODE* pad, bool* is_positive = nullptr);
};
