#include "db_hep/hep_atom_util.h"

#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_type.h"
#include "db_krb_atom/krb_hier.h"

bool HEP_ATOM_UTIL::is_periphery_ff(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->is_ff() && atom->is_peripheral();
}

bool HEP_ATOM_UTIL::is_utpl_marked_reg(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->is_ff() && atom->bit_is_legal(KRB_ATOM_BITS_UTPL_MARKED) &&
           atom->test_bit(KRB_ATOM_BITS_UTPL_MARKED);
}

bool HEP_ATOM_UTIL::must_be_in_periphery(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->is_peripheral();
}

bool HEP_ATOM_UTIL::is_hierarchical(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && krb_is_hierarchical(atom);
}

bool HEP_ATOM_UTIL::is_placeable_by_fitter(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr || krb_is_hierarchical(atom)) return false;
    const KRB_WYSIWYG_TYPE type = atom->get_wysiwyg_type();
    return type >= 0 && type < KRB_MAXIMUM_WYSIWYG_TYPE_ENUM;
}
