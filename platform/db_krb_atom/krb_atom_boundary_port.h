#pragma once
// A boundary port: one port of a netlist as seen from inside it. Its port
// output (output port type DB_PORT_OUT, index 0) drives the netlist's logic
// from outside; its port input (input port type DB_DATA_IN, index 0) carries
// the netlist's logic outside. An output port may have a port output too,
// driving nothing inside (the parent blackbox's output port carries the
// signal on). The port's name is the unit name of its
// instance name; the parent blackbox's port of that name is its other side.
// The atom bits 4, 5 and 6 give its direction.
#include "db_krb_atom/krb_atom_node.h"

#include <string_view>

class KRB_ATOM_BOUNDARY_PORT : public KRB_ATOM_NODE {
public:
    KRB_ATOM_BOUNDARY_PORT();

    std::string_view get_port_name() const { return krb_get_unit_name(get_string_hpath()); }
    KRB_ATOM_ITERM* get_port_input() const { return get_input_term_by_type(DB_DATA_IN, 0); }
    KRB_ATOM_OTERM* get_port_output() const { return get_output_term_by_type(DB_PORT_OUT, 0); }

    // Sets the direction bits: input, output, or both (bidirectional).
    void set_direction(bool input, bool output);
};
