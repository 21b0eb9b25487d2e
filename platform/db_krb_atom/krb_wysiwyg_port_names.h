#pragma once
// WYSIWYG port names of terminals: the names the atom library gives the
// ports of transceiver reference-clock atoms, by port type, and otherwise
// the name of the port in its primitive's port map ("aclr", "data_in"). A
// port its atom's primitive does not have answers the empty string.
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

// The name a primitive's port map gives a port type's name: without "DB_",
// in lower case ("DB_DATA_A" is "data_a").
std::string krb_primitive_port_name(const std::string& type_name);

std::string krb_get_wysiwyg_port_name(const KRB_ATOM_ITERM* iterm);
std::string krb_get_wysiwyg_port_name(const KRB_ATOM_OTERM* oterm);
