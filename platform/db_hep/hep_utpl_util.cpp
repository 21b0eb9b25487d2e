#include "db_hep/hep_utpl_util.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"

bool HEP_UTPL_UTIL::is_utpl_ff_atom_driving_lutram(const KRB_ATOM_NODE* atom, bool hierarchical)
{
    if (atom == nullptr || !atom->is_ff()) return false;
    const KRB_TRAVERSE traverse = hierarchical ? KRB_TRAVERSE::HIERARCHICAL : KRB_TRAVERSE::LOCAL;
    for (const KRB_ATOM_OTERM* oterm : atom->oterms())
        for (const KRB_ATOM_ITERM* iterm : oterm->fanout(traverse))
            if (iterm->get_node() != nullptr && iterm->get_node()->is_lutram()) return true;
    return false;
}
