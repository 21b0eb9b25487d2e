#include "db_hep/hep_atom_util.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"

bool HEP_ATOM_UTIL::is_periphery_ff(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr || !atom->is_ff()) return false;
    for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
        if (iterm == nullptr || iterm->get_port_type() != DB_DATA_IN) continue;
        const KRB_ATOM_OTERM* source = iterm->get_source();
        if (source != nullptr && source->get_node()->is_io_ibuf()) return true;
    }
    for (const KRB_ATOM_OTERM* oterm : atom->oterms()) {
        if (oterm == nullptr) continue;
        for (const KRB_ATOM_ITERM* sink : oterm->fanout())
            if (sink != nullptr && sink->get_node()->is_io_obuf()) return true;
    }
    return false;
}
