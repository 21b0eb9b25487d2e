#include "db_jex/jex_qm_utility.h"

#include "db_krb_atom/krb_atom_node.h"

bool JEX_QM_UTILITY::is_post_fit_atom(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->bit_is_legal(KRB_ATOM_BITS_POST_FIT_ATOM) &&
           atom->test_bit(KRB_ATOM_BITS_POST_FIT_ATOM);
}
