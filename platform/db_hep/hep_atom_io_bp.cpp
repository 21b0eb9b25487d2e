/*
 * Finds the atom next to a pad by following one connection from the pad's boundary terminals.
 */
#include "db_hep/hep_atom_io.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"

KRB_ATOM_NODE* HEP_ATOM_IO::get_bp_from_io_pad(const KRB_ATOM_NODE* pad)
{
    if (pad == nullptr) return nullptr;
    // A boundary input without a source does not end the search; the boundary output is still
    // tried.
    if (const KRB_ATOM_ITERM* in = pad->get_input_term_by_type(DB_PAD_BOUNDARY_IN)) {
        if (const KRB_ATOM_OTERM* source = in->get_source(KRB_TRAVERSE::HIERARCHICAL)) return source->get_node();
    }
    if (const KRB_ATOM_OTERM* out = pad->get_output_term_by_type(DB_PAD_BOUNDARY_OUT)) {
        if (const KRB_ATOM_ITERM* first = out->get_first_fanout(KRB_TRAVERSE::HIERARCHICAL)) return first->get_node();
    }
    return nullptr;
}
