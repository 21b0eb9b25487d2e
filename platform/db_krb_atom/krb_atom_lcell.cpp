/*
 * Builds logic cells on the generic atom node, fixing the atom type and, for the combinational
 * cells, creating output terminals on request.
 */
#include "db_krb_atom/krb_atom_lcell.h"

namespace {
void add_default_outputs(KRB_ATOM_NODE* node)
{
    // The ports come from the type's own description, so its output list decides what is created.
    for (DB_OUTPUT_PORT_TYPE port : node->get_type_info().outputs) node->create_oterm_by_type(port, 0);
}
} // namespace

KRB_ATOM_MIRADONTE_LCELL_COMB::KRB_ATOM_MIRADONTE_LCELL_COMB(bool create_default_terms)
    : KRB_ATOM_NODE(KRB_ATOM_LCELL_COMB_ENUM)
{
    if (create_default_terms) add_default_outputs(this);
}

KRB_ATOM_KORVEL_LCELL_COMB::KRB_ATOM_KORVEL_LCELL_COMB(bool create_default_terms)
    : KRB_ATOM_NODE(KRB_ATOM_LCELL_COMB_ENUM)
{
    if (create_default_terms) add_default_outputs(this);
}

KRB_ATOM_QZV_LCELL::KRB_ATOM_QZV_LCELL(int lcell_mode) : KRB_ATOM_NODE(KRB_ATOM_QZV_LCELL_ENUM)
{
    set_mode(lcell_mode);
}
