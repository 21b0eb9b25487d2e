#pragma once
// Names and symbols of atom types and port types: texts for messages and
// debug output, and lookups from the names written in files.
#include "db_krb_atom/krb_atom_type.h"
#include "db_krb_atom/krb_port_type.h"

#include "kfm_blix/blix.h"

#include <string>

class KIP_TRANSLATOR {
public:
    // Atom types: by name ("FF", "KRB_ATOM_FF_ENUM"); -1 when unknown.
    static int get_atom_type_by_string(const std::string& name);
    // The basic (family-independent) type of the atom type of that name, or
    // the basic type written as a number; -1 when unknown.
    static int get_atom_basic_type_by_string(const std::string& name);
    // The first atom type (in code order) with that WYSIWYG type; -1 when
    // none.
    static int get_atom_type_by_wysiwyg_type(int wysiwyg_type);

    // Debug names: "FF", "DB_CLK", "DB_REG_OUT"; a code without a name gives
    // its generated name ("ATOM_TYPE_<n>", "DB_INPUT_PORT_<n>").
    static std::string get_debug_string_name(KRB_ATOM_TYPE type);
    static std::string get_debug_string_name(DB_INPUT_PORT_TYPE type);
    static std::string get_debug_string_name(DB_OUTPUT_PORT_TYPE type);

    // Port types by name (or number below the maximum); the maximum when
    // unknown.
    static DB_INPUT_PORT_TYPE get_input_port_type_by_string(const std::string& name);
    static DB_OUTPUT_PORT_TYPE get_output_port_type_by_string(const std::string& name);

    // Port types as interned symbols of the namespaces "DB_INPUT_PORT_TYPE"
    // and "DB_OUTPUT_PORT_TYPE" (named by the port-type name). A symbol of
    // another namespace or an unknown name gives the maximum.
    static BLIX get_iport_symbol_by_type(DB_INPUT_PORT_TYPE type);
    static BLIX get_oport_symbol_by_type(DB_OUTPUT_PORT_TYPE type);
    static DB_INPUT_PORT_TYPE get_input_port_type_by_symbol(BLIX symbol);
    static DB_OUTPUT_PORT_TYPE get_output_port_type_by_symbol(BLIX symbol);
    // The symbols that stand for "no output port" and "no input port".
    static BLIX get_max_oport_symbol();
    static BLIX get_max_iport_symbol();
};
