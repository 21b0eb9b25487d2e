#include "db_krb_atom/krb_wysiwyg_port_names.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_oterm.h"

std::string krb_get_wysiwyg_port_name(const KRB_ATOM_ITERM* iterm)
{
    if (iterm == nullptr) return {};
    switch (static_cast<int>(iterm->get_port_type())) {
    case KRB_IPORT_REFCLKIND: return "REFCLKIND";
    case KRB_IPORT_REFCLK_INP: return "REFCLK_INP";
    case KRB_IPORT_CORE_REFCLK: return "CORE_REFCLK";
    case KRB_IPORT_INT_PLLCOUT: return "INT_PLLCOUT";
    case KRB_IPORT_INT_REFCLK_C: return "INT_REFCLK_C";
    default: return {};
    }
}

std::string krb_get_wysiwyg_port_name(const KRB_ATOM_OTERM* oterm)
{
    if (oterm == nullptr) return {};
    return static_cast<int>(oterm->get_port_type()) == KRB_OPORT_PLLCOUT ? "PLLCOUT" : std::string();
}
