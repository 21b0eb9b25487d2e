#pragma once
// WYSIWYG port names of terminals: the names the atom library gives the
// ports of transceiver reference-clock atoms, by port type. A port type
// without a name answers the empty string.
#include "db_krb_atom/krb_port_type.h"

#include <string>

class KRB_ATOM_ITERM;
class KRB_ATOM_OTERM;

// The named port types.
enum : int {
    KRB_IPORT_REFCLKIND = 21001,
    KRB_IPORT_REFCLK_INP = 21002,
    KRB_IPORT_CORE_REFCLK = 21003,
    KRB_IPORT_INT_PLLCOUT = 21004,
    KRB_IPORT_INT_REFCLK_C = 21005,
    KRB_OPORT_PLLCOUT = 21006,
};

std::string krb_get_wysiwyg_port_name(const KRB_ATOM_ITERM* iterm);
std::string krb_get_wysiwyg_port_name(const KRB_ATOM_OTERM* oterm);
