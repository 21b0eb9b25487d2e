#pragma once
// Latch information of a logic cell that implements a latch: which part of
// the latch it is, its latch output and the input ports that play the
// latch's roles.
#include "db_krb_atom/krb_atom_values.h"
#include "db_krb_atom/krb_port_type.h"

#include <cstdint>

class KRB_ATOM_LATCH_INFO {
public:
    enum : std::uint8_t { FLAG_LATCH = 1, FLAG_LATCH_HEAD = 2, FLAG_LATCH_TAIL = 4 };

    std::uint8_t flags = 0;
    DB_OUTPUT_PORT_TYPE latch_oport = DB_MAX_OUTPUT_PORT_TYPE;
    DB_INPUT_PORT_TYPE feedback = DB_MAX_INPUT_PORT_TYPE;
    DB_INPUT_PORT_TYPE clear = DB_MAX_INPUT_PORT_TYPE;
    DB_INPUT_PORT_TYPE preset = DB_MAX_INPUT_PORT_TYPE;
    DB_INPUT_PORT_TYPE enable = DB_MAX_INPUT_PORT_TYPE;
    DB_INPUT_PORT_TYPE tail = DB_MAX_INPUT_PORT_TYPE;
    KRB_LATCH_ENABLE_MODE_ENUM enable_mode{};

    bool is_latch() const { return flags & FLAG_LATCH; }
    bool is_latch_head() const { return flags & FLAG_LATCH_HEAD; }
    bool is_latch_tail() const { return flags & FLAG_LATCH_TAIL; }

    // The cell's inputs a and b were swapped: every role played by one is
    // now played by the other.
    void swap_input_ports(DB_INPUT_PORT_TYPE a, DB_INPUT_PORT_TYPE b);
};
