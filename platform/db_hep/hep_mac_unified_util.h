#pragma once
#include <string>
// Configuration queries on DSP (MAC) atoms, read from the atom's attributes
// in the current family's generic attribute interface.
#include "db_krb_atom/krb_port_type.h"

class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;

class HEP_MAC_UNIFIED_UTIL {
public:
    // The basic mode of a DSP block, 8 being the complex chain mode
    // (attribute LOF_INT_MAC_BASIC_MODE); 0 when the atom has none, is no
    // DSP atom or no attribute interface is current.
    static int get_basic_mode(const KRB_ATOM_NODE* atom);
    // The block's position in a complex-mode chain (attribute
    // LOF_INT_MAC_MODE_SUB_LOCATION); -1 when it has none.
    static int get_mode_sub_location(const KRB_ATOM_NODE* atom);

    // ---- DSP parameters ------------------------------------------------------
    // Port widths, signedness and clocks are the atom's integer parameters in
    // the current attribute interface ("in_width_<port>",
    // "in_natural_width_<port>", "in_signed_<port>", "out_width_<port>",
    // "in_clock_<port>", "in_clock_enable_<port>", "clk_param_type"); an
    // unset one reads 0 (false), a set answers false without an interface.
    int get_input_port_width(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port) const;
    bool set_input_port_width(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port, int width) const;
    int get_input_port_natural_width(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port) const;
    bool is_signed_input_port(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port) const;
    int get_output_port_width(const KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port) const;
    bool set_output_port_width(const KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port, int width) const;
    // 0: the coefficient-select ports are compared by clock, else by enable.
    int get_mac_clk_param_type(const KRB_ATOM_NODE* atom) const;
    // A clock (or enable) is a number naming the clock signal; 0 is unset.
    int get_input_port_clock(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port) const;
    bool set_input_port_clock(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port, int clock) const;
    int get_input_port_clock_enable(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port, const KRB_ATOM_NODE* gate,
                                    int index) const;
    bool set_input_port_clock_enable(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port, int enable) const;
    // Writes any of the parameters above (name without the port), for
    // design readers and tests.
    static bool set_param(const KRB_ATOM_NODE* atom, const std::string& name, int value);
    static int get_param(const KRB_ATOM_NODE* atom, const std::string& name);
};

// The probe points of the design: the atom's output terminals that have a
// fan-out become observable (hep_is_observable_oterm); a null atom adds
// nothing. hep_clear_observable_oterms forgets them all.
void hep_add_observable_oterms(const KRB_ATOM_NODE* atom);
bool hep_is_observable_oterm(const KRB_ATOM_OTERM* oterm);
void hep_clear_observable_oterms();
