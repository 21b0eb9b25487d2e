#include "db_hep/hep_atom_util.h"

#include "db_krb_atom/krb_atom_node.h"

bool HEP_ATOM_UTIL::is_periphery_ff(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->is_ff() && atom->is_peripheral();
}

bool HEP_ATOM_UTIL::must_be_in_periphery(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->is_peripheral();
}
