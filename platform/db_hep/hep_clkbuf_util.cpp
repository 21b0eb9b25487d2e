/*
 * Reads and writes the "clock_type" parameter of clock buffers through the current attribute
 * interface, and tells gated buffers from ungated ones.
 */
#include "db_hep/hep_clkbuf_util.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "koj_lof/lof_interface.h"

int HEP_CLKBUF_UTIL::get_clock_type(const KRB_ATOM_NODE* atom)
{
    const LOF_INTERFACE* lof = lof_current_interface();
    int type = 0;
    // The null test comes first because the later tests use the atom. A failed read gives 0, the
    // same as a stored 0.
    if (atom == nullptr || !atom->is_clkbuf() || lof == nullptr ||
        !lof->get_int_param(atom, BLIX::use(LOF_PARAM_NAMESPACE, "clock_type"), &type))
        return 0;
    return type;
}

bool HEP_CLKBUF_UTIL::set_clock_type(const KRB_ATOM_NODE* atom, int type)
{
    LOF_INTERFACE* lof = lof_current_interface();
    return atom != nullptr && atom->is_clkbuf() && lof != nullptr &&
           lof->set_int_param(atom, BLIX::use(LOF_PARAM_NAMESPACE, "clock_type"), type);
}

bool HEP_CLKBUF_UTIL::is_pure_clkbuf(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr || !atom->is_clkbuf()) return false;
    const KRB_ATOM_ITERM* enable = atom->get_input_term_by_type(DB_ENA);
    // An enable terminal without a source counts as unconnected.
    return enable == nullptr || enable->get_source() == nullptr;
}
