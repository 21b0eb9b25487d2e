#pragma once
// Queries on clock-buffer atoms. The clock type is the buffer's integer
// parameter "clock_type" in the current attribute interface (7: a large
// periphery clock); 0 for an atom that is no clock buffer, has none set, or
// without an interface.
class KRB_ATOM_NODE;

class HEP_CLKBUF_UTIL {
public:
    static constexpr int CLOCK_TYPE_LPCLK = 7;
    static int get_clock_type(const KRB_ATOM_NODE* atom);
    // False for an atom that is no clock buffer, or without an interface.
    static bool set_clock_type(const KRB_ATOM_NODE* atom, int type);
    // A clock buffer that only passes its clock on: its enable input is
    // not connected. False for an atom that is no clock buffer.
    static bool is_pure_clkbuf(const KRB_ATOM_NODE* atom);
};
