#pragma once
// The logical port of an atom terminal, as the port maps and the atom-to-cell
// directives know it: the atom's id, the symbol of the terminal's port type
// (namespace "DB_INPUT_PORT_TYPE" or "DB_OUTPUT_PORT_TYPE") and its literal
// index.
#include "db_krb_atom/krb_atom_logical_port.h"

class KRB_ATOM_ITERM;
class KRB_ATOM_OTERM;

class J4H4_LOGICAL_PORT_FACTORY {
public:
    J4H4_LOGICAL_PORT_FACTORY() = delete;

    // A null terminal, or one without an atom, is an internal error.
    static KRB_ATOM_LOGICAL_PORT create(const KRB_ATOM_ITERM* term);
    static KRB_ATOM_LOGICAL_PORT create(const KRB_ATOM_OTERM* term);
};
